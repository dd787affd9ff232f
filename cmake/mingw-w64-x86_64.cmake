# 64-bit Windows programs cross-built with Debian's MinGW-w64 (the -posix compilers, whose C++ library
# has std::thread), each .exe standing alone: libgcc, libstdc++ and winpthread linked in statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(JUMELOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${JUMELOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JUMELOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${JUMELOR_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only; programs (the build's own tools) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${JUMELOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs and other built programs run under Wine on the build machine (wine-run.sh tries the
# listing of a test program's tests again when Wine drops it).
find_program(JUMELOR_WINE wine)
if(JUMELOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
