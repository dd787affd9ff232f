// The French messages of the loads.
#include <algorithm>
#include <string>
#include <string_view>

#include "load/load.h"
#include "text/codepage.h"
#include "text/fileio.h"

namespace jumelor {

namespace {

// The sentence that names what the file shows of a missing column's cause; empty when it shows nothing.
std::string HintSentence(const THeaderHint& hint, const std::string& file) {
  constexpr std::string_view SaveAgain = "enregistrez-le de nouveau au format CSV avec le point-virgule comme séparateur";
  switch (hint.Kind) {
    case THintKind::None:
      return {};
    case THintKind::Workbook:
      return "Le fichier " + file + " est un classeur de tableur (xlsx, ods ou xls), pas un fichier texte : ouvrez-le "
             "dans le tableur et enregistrez-le au format CSV avec le point-virgule comme séparateur.";
    case THintKind::Archive:
      return "Le fichier " + file + " est une archive compressée (zip), pas un fichier texte : extrayez-en le fichier "
             "à charger.";
    case THintKind::Pdf:
      return "Le fichier " + file + " est un document PDF, pas un fichier texte : exportez de nouveau les données au "
             "format CSV, avec le point-virgule comme séparateur.";
    case THintKind::Commas:
    case THintKind::Tabs:
      return "Le fichier " + file + " est séparé par des " +
             (hint.Kind == THintKind::Commas ? "virgules" : "tabulations") +
             (hint.Quoted ? ", avec des guillemets autour des textes : " + std::string(SaveAgain) + " et sans guillemets."
                          : " : " + std::string(SaveAgain) + ".");
    case THintKind::Quoted:
      return "Le fichier " + file + " a été enregistré avec des guillemets autour de chaque texte : enregistrez-le de "
             "nouveau au format CSV sans guillemets autour des textes.";
    case THintKind::HeaderBelow:
      return "Dans le fichier " + file + ", la ligne des noms de champs semble être la ligne " +
             std::to_string(hint.Line) + " et non la première : supprimez les lignes qui la précèdent.";
    case THintKind::OtherInput:
      return "Le fichier " + file + " " + std::string(hint.Other->Resembles) + " : il se charge avec le bouton « " +
             std::string(hint.Other->Button) + " » (option " + std::string(hint.Other->Option) + " de jumelor-cli).";
  }
  return {};
}

}  // namespace

std::string LoadMessage(const TLoadResult& result, const TInputState& state, const CodePage& cp) {
  // Data text (configured names) is in the code page, file names as the system gives them; messages are
  // UTF-8. Under a UTF-8 code page the data may still be malformed (a field-name file is taken byte for
  // byte): its bad sequences become "?" so the message itself is always well-formed.
  auto shown = [&](std::string_view data) { return cp.ForMessage(data); };
  const std::string file = FileNameForMessage(state.FileName, cp);
  auto configuredName = [&](int k) { return shown(state.FieldNames[static_cast<std::size_t>(k - 1)]); };
  const std::string fieldFile(state.Def.FieldFileName);

  switch (result.Status) {
    case TLoadStatus::Ok:
      return {};
    case TLoadStatus::Unreadable:
      return "Impossible de charger " + file;
    case TLoadStatus::NoLine:
      return "Impossible de charger " + file +
             " : le fichier ne contient aucune ligne, pas même la ligne des noms de champs.";
    case TLoadStatus::ShortLine: {
      const std::size_t count = result.FieldsOnLine;
      return "Impossible de charger " + file + " : à la ligne " + std::to_string(result.Line) +
             ", le champ " + configuredName(result.Field) + " manque (la ligne compte " +
             std::to_string(count) + (count > 1 ? " champs" : " champ") + ").";
    }
    case TLoadStatus::TooManyLines: {
      const auto megabytes = [](std::size_t bytes) {
        return std::to_string(std::max<std::size_t>(1, (bytes + (1 << 19)) >> 20));
      };
      return "Impossible de charger " + file + " : ce fichier de " + megabytes(result.Bytes) + " Mo compte " +
             std::to_string(result.Lines) + " lignes, bien trop courtes ; le charger demanderait environ " +
             megabytes(result.Need) + " Mo de mémoire, plus de " + std::to_string(result.Times) +
             " fois sa taille.";
    }
    case TLoadStatus::FieldNamesTooShort: {
      const std::size_t held = state.FieldNames.Count();
      const std::string holds =
          held == 0 ? "ne donne aucun nom de champ"
                    : "ne donne que " + std::to_string(held) + (held > 1 ? " noms de champs" : " nom de champ");
      return "Le fichier " + fieldFile + " " + holds + " (un par ligne) ; il en faut " +
             std::to_string(state.Def.N) + " pour charger " + file + ". Complétez-le. L'application va se terminer.";
    }
    case TLoadStatus::MissingColumn: {
      std::string message = "Champ " + configuredName(result.Field) + std::string(state.Def.NotFoundText) +
                            " Si ce champ a changé de nom, modifiez le fichier " + fieldFile +
                            " en conséquence. L'application va se terminer.";
      // On a line of its own in the window's box; the command line shows one line per message.
      if (const std::string hint = HintSentence(result.Hint, file); !hint.empty()) message += "\n" + hint;
      return message;
    }
  }
  return {};
}

}  // namespace jumelor
