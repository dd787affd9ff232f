// The jumelor-cli the tests run: the one built for the code page of the test itself. (A Windows program
// gets UTF-8 as its code page from its manifest, as under Windows' own "use Unicode UTF-8" setting.)
#pragma once

#include "os/os.h"

namespace jumelor::test {

inline const char* CliProgram() { return os::SystemCodeset() == "UTF-8" ? JUMELOR_CLI_UTF8 : JUMELOR_CLI; }

}  // namespace jumelor::test
