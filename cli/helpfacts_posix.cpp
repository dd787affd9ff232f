/*
 * Supplies the help's POSIX wording from one constant living until exit.
 */
#include "cli/helpfacts.h"

namespace jumelor {

const THelpFacts& SystemHelpFacts() {
  static constexpr THelpFacts facts{"./", "celui de la locale : LC_ALL, LC_CTYPE, LANG", "", "Sur un terminal"};
  return facts;
}

}  // namespace jumelor
