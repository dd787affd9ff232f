// Files a school gives Jumelor after opening an export in a spreadsheet program and saving it again
// (tests/fixtures/tableur/, made by LibreOffice Calc with the make.sh beside them), or another input's
// export given by mistake; with the missing-column message each gets and the sentence naming the cause.
// Shared by the tests through TForm1 (tests/app/) and through jumelor-cli (tests/cli/).
#pragma once

#include <string>
#include <vector>

namespace jumelor::test::resaved {

enum class Button { Ent, Students, Teachers };

struct Case {
  const char* name;
  Button button;        // the input the file is given as
  const char* file;     // under the source folder
  std::string message;  // the missing-column message, as it reads when the file shows no cause
  std::string hint;     // the sentence that follows it; "{path}" stands for the file's path
};

inline std::string Source(const std::string& file) { return std::string(JUMELOR_SOURCE_DIR) + "/" + file; }

inline std::string Missing(const std::string& name, const std::string& where, const std::string& fieldFile) {
  return "Champ " + name + " non trouvé dans le fichier " + where + ". Si ce champ a changé de nom, modifiez le fichier " +
         fieldFile + " en conséquence. L'application va se terminer.";
}

// The sentence with the file's path in it.
inline std::string Hint(const Case& c, const std::string& path) {
  std::string s = c.hint;
  if (const auto at = s.find("{path}"); at != std::string::npos) s.replace(at, 6, path);
  return s;
}

inline const std::vector<Case>& Cases() {
  const std::string ent = Missing("IDENTIFIANT", "des identifiants", "noms_champs_ent.txt");
  const std::string saveAgain = "enregistrez-le de nouveau au format CSV avec le point-virgule comme séparateur";
  const std::string workbook =
      "Le fichier {path} est un classeur de tableur (xlsx, ods ou xls), pas un fichier texte : ouvrez-le dans le "
      "tableur et enregistrez-le au format CSV avec le point-virgule comme séparateur.";
  static const std::vector<Case> cases = {
      {"commas", Button::Ent, "tests/fixtures/tableur/ent_virgules.csv", ent,
       "Le fichier {path} est séparé par des virgules : " + saveAgain + "."},
      {"tabs", Button::Ent, "tests/fixtures/tableur/ent_tabulations.csv", ent,
       "Le fichier {path} est séparé par des tabulations : " + saveAgain + "."},
      {"quotes", Button::Ent, "tests/fixtures/tableur/ent_guillemets.csv", ent,
       "Le fichier {path} a été enregistré avec des guillemets autour de chaque texte : enregistrez-le de nouveau "
       "au format CSV sans guillemets autour des textes."},
      {"commas_and_quotes", Button::Ent, "tests/fixtures/tableur/ent_virgules_guillemets.csv", ent,
       "Le fichier {path} est séparé par des virgules, avec des guillemets autour des textes : " + saveAgain +
           " et sans guillemets."},
      {"title_and_empty_row_above", Button::Ent, "tests/fixtures/tableur/ent_titre.csv", ent,
       "Dans le fichier {path}, la ligne des noms de champs semble être la ligne 3 et non la première : supprimez "
       "les lignes qui la précèdent."},
      {"xlsx", Button::Ent, "tests/fixtures/tableur/ent.xlsx", ent, workbook},
      {"ods", Button::Ent, "tests/fixtures/tableur/ent.ods", ent, workbook},
      {"xls", Button::Ent, "tests/fixtures/tableur/ent.xls", ent, workbook},
      {"pdf", Button::Ent, "tests/fixtures/tableur/ent.pdf", ent,
       "Le fichier {path} est un document PDF, pas un fichier texte : exportez de nouveau les données au format "
       "CSV, avec le point-virgule comme séparateur."},
      {"student_export_with_commas", Button::Students, "tests/fixtures/tableur/EXP_ELEVE_virgules.txt",
       Missing("NOM", "pronote", "noms_champs_pronote.txt"),
       "Le fichier {path} est séparé par des virgules : " + saveAgain + "."},
      {"teacher_export_with_quotes", Button::Teachers, "tests/fixtures/tableur/EXP_PROFESSEUR_guillemets.txt",
       Missing("NOM", "pronote prof", "noms_champs_pronote_profs.txt"),
       "Le fichier {path} a été enregistré avec des guillemets autour de chaque texte : enregistrez-le de nouveau "
       "au format CSV sans guillemets autour des textes."},
      {"student_export_as_ent", Button::Ent, "examples/EXP_ELEVE.txt", ent,
       "Le fichier {path} ressemble à l'export des élèves de Pronote : il se charge avec le bouton « Charger le "
       "fichier EXP_ELEVE.txt issu de Pronote » (option --eleves de jumelor-cli)."},
      {"teacher_export_as_ent", Button::Ent, "examples/EXP_PROFESSEUR.txt", ent,
       "Le fichier {path} ressemble à l'export des professeurs de Pronote : il se charge avec le bouton « Charger "
       "le fichier EXP_PROFESSEUR.txt issu de Pronote » (option --profs de jumelor-cli)."},
      // The ENT file gives its accounts' birth dates: the first student column it lacks is a guardian's.
      {"ent_file_as_students", Button::Students, "examples/ENT-Identifiants-0123456.csv",
       Missing("NOM RESPONSABLE 1", "pronote", "noms_champs_pronote.txt"),
       "Le fichier {path} ressemble au fichier des identifiants ENT : il se charge avec le bouton « Charger le "
       "fichier des identifiants ENT: ENT-Identifiants-xxxxxxx.csv » (option --ent de jumelor-cli)."},
      {"teacher_export_as_students", Button::Students, "examples/EXP_PROFESSEUR.txt",
       Missing("NOM RESPONSABLE 1", "pronote", "noms_champs_pronote.txt"),
       "Le fichier {path} ressemble à l'export des professeurs de Pronote : il se charge avec le bouton « Charger "
       "le fichier EXP_PROFESSEUR.txt issu de Pronote » (option --profs de jumelor-cli)."},
  };
  return cases;
}

// Saved again by Calc with ";" and no quotes: it loads, and gives the sample's table.
inline constexpr const char* ResavedAsIs = "tests/fixtures/tableur/ent_pointvirgules.csv";

}  // namespace jumelor::test::resaved
