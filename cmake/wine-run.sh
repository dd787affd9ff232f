#!/bin/sh
# Runs a Windows program under Wine. ctest lists each test program's tests once as it starts; on a
# loaded machine Wine's server now and then drops a client, and a listing lost that way would take every
# test of the program with it. So a listing is tried three times before its failure stands; the tests
# themselves run once (ctest runs a failed test again).
case " $* " in
  *" --gtest_list_tests "*)
    for try in 1 2 3; do
      if listing=$(wine "$@"); then
        printf '%s\n' "$listing"
        exit 0
      fi
      echo "wine-run.sh: listing $1 failed (try $try of 3)" >&2
    done
    exit 1 ;;
esac
exec wine "$@"
