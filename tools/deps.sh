#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the benchmarks need and the
# machine lacks (the Windows build and Wine's tests included), and the locales the tests run under.
# Run as root (or through sudo).
set -euo pipefail
packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev libgl-dev qt6-translations-l10n
  libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev
  clang libclang-rt-dev
  locales
  gnuplot-nox time
  python3
  g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64 xvfb
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes a program's ANSI code page from the locale: fr_FR.UTF-8 gives 1252, pl_PL.UTF-8 1250. A
# locale that is not installed would silently give 1252.
for locale in fr_FR pl_PL; do
  if ! locale -a 2>/dev/null | grep -qix "$locale.utf8"; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  fi
done
