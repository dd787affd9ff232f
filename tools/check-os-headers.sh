#!/usr/bin/env bash
# Checks that only the OS layer and the window views talk to the operating system: no other source file
# includes a system header, and no other file asks which system it is built for. Each side of the OS
# layer includes only its own system's headers. Tests, benchmarks and fuzz targets that need one
# system say so in their file name (*_posix*, *_win32*).
# Above the OS layer, the core includes only its one header, os/os.h, never a side of it.
# Exit status 0 when the tree keeps to it; otherwise the offending lines are printed.
set -uo pipefail
cd "$(dirname "$0")/.."

posix='#\s*include\s*<(unistd\.h|fcntl\.h|sys/[^>]*|langinfo\.h|dirent\.h|dlfcn\.h|signal\.h|termios\.h|poll\.h|pthread\.h|spawn\.h)>'
win32='#\s*include\s*<(windows\.h|winbase\.h|winnls\.h|io\.h|shellapi\.h|commdlg\.h|commctrl\.h|shlobj\.h|winuser\.h|fileapi\.h|processenv\.h)>'
which='#\s*if(def|ndef)?\s*.*(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|_MSC_VER|__MINGW)'
failed=0

report() {  # title, grep output
  if [ -n "$2" ]; then
    echo "$1"
    echo "$2"
    failed=1
  fi
}

portable=$(git ls-files 'base/*' 'text/*' 'load/*' 'merge/*' 'reference/*' 'app/*' 'cli/*' 'os/os.h' 'tests/*' 'bench/*' 'fuzz/*' \
  | grep -E '\.(cpp|h)$' | grep -vE '^app/(qt|win32)/' | grep -vE '_(posix|win32)[_.]')
report "A system header outside the OS layer and the window views:" \
  "$(echo "$portable" | xargs -r grep -nE "$posix|$win32" 2>/dev/null)"
report "A test of the system being built for outside the OS layer and the window views:" \
  "$(echo "$portable" | xargs -r grep -nE "$which" 2>/dev/null)"
report "A side of the OS layer included by the core:" \
  "$(git ls-files 'base/*' 'text/*' 'load/*' 'merge/*' 'reference/*' 'app/*' 'cli/*' | grep -E '\.(cpp|h)$' | grep -vE '^app/(qt|win32)/' | xargs -r grep -nE '#\s*include\s*"os/(posix|win32)/' 2>/dev/null)"
report "A Windows header on the POSIX side:" \
  "$(git ls-files 'os/posix/*' '*_posix*' | grep -E '\.(cpp|h)$' | xargs -r grep -nE "$win32" 2>/dev/null)"
report "A POSIX header on the Windows side:" \
  "$(git ls-files 'os/win32/*' '*_win32*' | grep -E '\.(cpp|h)$' | xargs -r grep -nE "$posix" 2>/dev/null)"
exit $failed
