// What the help says differently on each system: how a name starting with "-" is written, where the
// system's code page comes from, how identifiers compare, what shows progress.
#pragma once

#include <string_view>

namespace jumelor {

struct THelpFacts {
  std::string_view DashNamePrefix;        // "./": "./-nom"
  std::string_view CodePage;              // "celui de la locale : LC_ALL, LC_CTYPE, LANG"
  std::string_view IdentifierComparison;  // added after "sans égard à la casse"
  std::string_view Terminal;              // "Sur un terminal"
};

// This system's facts (cli/helpfacts_posix.cpp, cli/helpfacts_win32.cpp).
const THelpFacts& SystemHelpFacts();

}  // namespace jumelor
