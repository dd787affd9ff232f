/*
 * Supplies the help's Windows wording, in UTF-8 like the help itself, from one constant that
 * callers may keep by reference.
 */
#include "cli/helpfacts.h"

namespace jumelor {

const THelpFacts& SystemHelpFacts() {
  static constexpr THelpFacts facts{
      ".\\",
      "la page de codes ANSI de Windows, Windows-1252 sur un Windows en français ; UTF-8 quand le réglage "
      "« Utiliser Unicode UTF-8 » est coché",
      " ; comme Windows compare les textes, ß y vaut ss, æ ae et œ oe",
      "Dans une fenêtre de commandes"};
  return facts;
}

}  // namespace jumelor
