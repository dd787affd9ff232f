/*
 * Turns the os::Error values of the os layer into EFileError exceptions that carry a French
 * sentence. Reads and writes both end in Fail, which joins an opening phrase, the path in double
 * quotes and the cause from FrenchReason. FileErrorMessage later searches that sentence for the
 * quoted path, so both must put the same quotes around it.
 */
#include "text/fileio.h"

#include "text/codepage.h"

namespace jumelor {

namespace {

std::string Words(const os::Error& e) {
  switch (e.Kind) {
    case os::ErrorKind::None: return "aucune erreur";
    case os::ErrorKind::NotFound: return "fichier ou dossier introuvable";
    case os::ErrorKind::NotADirectory: return "un élément du chemin n'est pas un dossier";
    case os::ErrorKind::AccessDenied: return "accès refusé";
    case os::ErrorKind::IsADirectory: return "c'est un dossier, pas un fichier";
    case os::ErrorKind::InUse:
      return "le fichier est ouvert dans un autre programme (un tableur, par exemple) ; fermez-le, puis "
             "recommencez";
    case os::ErrorKind::NoSpace: return "plus de place sur le disque";
    case os::ErrorKind::QuotaExceeded: return "quota de disque dépassé";
    case os::ErrorKind::ReadOnly: return "le support est en lecture seule";
    case os::ErrorKind::IoError: return "erreur d'entrée-sortie sur le disque";
    case os::ErrorKind::NameTooLong: return "nom trop long";
    case os::ErrorKind::BadName: return "nom de fichier incorrect";
    case os::ErrorKind::NoMemory: return "mémoire insuffisante";
    case os::ErrorKind::TooBig: return "fichier trop gros";
    case os::ErrorKind::TooManyOpen: return "trop de fichiers ouverts";
    case os::ErrorKind::NoReader: return "aucun programme ne lit à l'autre bout de ce tube";
    case os::ErrorKind::BrokenPipe: return "le programme qui le lisait s'est arrêté";
    case os::ErrorKind::Other: break;
  }
  // Reached for Other, and for a kind with no case above: the number is then all there is to tell,
  // so Code 5 gives "erreur système 5".
  return "erreur système " + std::to_string(e.Code);
}

[[noreturn]] void Fail(const std::string& path, const os::Error& e, const char* what) {
  throw EFileError(path, e, std::string(what) + " le fichier \"" + path + "\" : " + FrenchReason(e) + ".");
}

}  // namespace

std::string FrenchReason(const os::Error& e) {
  std::string words = Words(e);
  if (!e.SystemText.empty()) {
    // Final dots and blanks go because the words are put in parentheses and Fail ends the sentence
    // with its own dot: "Access denied. " becomes "(Access denied)".
    std::string said = e.SystemText;
    while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
    words += " (" + said + ")";
  }
  return words;
}

std::string FileErrorMessage(const EFileError& e, const CodePage& cp) {
  std::string text = e.what();
  const std::string quoted = "\"" + e.Path + "\"";
  // Only the first quoted match is replaced, and a message without one comes back unchanged.
  if (const auto at = text.find(quoted); at != std::string::npos)
    text.replace(at, quoted.size(), "\"" + FileNameForMessage(e.Path, cp) + "\"");
  return text;
}

EFileError::EFileError(std::string path, os::Error cause, const std::string& message)
    : std::runtime_error(message), Path(std::move(path)), Cause(std::move(cause)) {}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  // An os::Error converts to true when it holds a failure, so the bytes are returned only after a
  // full read.
  if (const os::Error e = os::ReadWholeFile(path, bytes)) ThrowReadError(path, e);
  return bytes;
}

void ThrowReadError(const std::string& path, const os::Error& e) {
  // A path that names a folder cannot be opened as a file; everything else failed while reading.
  const bool opening = e.Kind != os::ErrorKind::IoError && e.Kind != os::ErrorKind::NoMemory;
  Fail(path, e, opening ? "Impossible d'ouvrir" : "Impossible de lire");
}

void WriteWholeFileAtomically(const std::string& path, std::string_view bytes) {
  // An empty piece ends the writing, so the second call must answer one; without this flag the
  // same bytes would be handed over again and again. Empty `bytes` end it at the first call.
  bool given = false;
  WriteWholeFileAtomically(path, [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return bytes;
  });
}

void WriteWholeFileAtomically(const std::string& path, const std::function<std::string_view()>& next) {
  if (const os::Error e = os::WriteFileAtomically(path, next)) Fail(path, e, "Impossible d'écrire");
}

}  // namespace jumelor
