#include "cli/run.h"

#include <cstdlib>
#include <exception>
#include <set>
#include <memory>
#include <vector>

#include "app/fieldnames.h"
#include "app/refusal.h"
#include "base/parallel.h"
#include "base/phases.h"
#include "cli/console.h"
#include "os/os.h"
#include "merge/reviewread.h"
#include "text/codepage.h"
#include "text/decode.h"
#include "text/fileio.h"

namespace jumelor {

namespace {

// The merged file's bytes, exactly those the save writes.
os::Error WriteToStdout(TMergedPieces pieces) {
  // An empty piece marks the end, and each piece is written before the next is asked for.
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
    if (os::Error e = os::WriteBytes(os::Stream::Out, piece)) return e;
  // A default-made error tests false, which callers read as success.
  return {};
}

std::string Where(const TRunOptions& o, const CodePage& cp) {
  return o.Output == "-" ? "sur la sortie standard" : "dans " + FileNameForMessage(o.Output, cp);
}

std::string Summary(const TRunOptions& o, const TMergeCounts& c, const CodePage& cp) {
  const bool students = o.Kind == TMergeKind::Students;
  // French keeps the singular for zero as for one, so the plural starts above 1: "0 élève écrit",
  // "2 élèves écrits".
  std::string s = std::to_string(c.Rows) + (students ? " élève" : " professeur") + (c.Rows > 1 ? "s" : "") +
                  (c.Rows > 1 ? " écrits " : " écrit ") + Where(o, cp) + " : " + std::to_string(c.WithId) +
                  " avec un identifiant ENT, ";
  // A row matched with an account whose identifier is empty has an account all the same.
  if (c.EmptyId > 0) s += std::to_string(c.EmptyId) + " avec un compte ENT sans identifiant, ";
  // The rows fall into three groups and this is what remains: 10 rows, 7 with an identifier and 1
  // with an empty one leave 2 without an account. It holds only while the first two groups never
  // overlap.
  s += std::to_string(c.Rows - c.WithId - c.EmptyId) + " sans compte ENT";
  // This tests whether the count was set, not its value: without a report nobody looked for near
  // accounts, and the phrase is left out.
  if (c.NearMissed) s += " dont " + std::to_string(*c.NearMissed) + " avec un compte proche";
  if (students)
    s += ", " + std::to_string(c.GuardianIds) + " identifiant" + (c.GuardianIds > 1 ? "s" : "") +
         " de responsables trouvé" + (c.GuardianIds > 1 ? "s" : "");
  return s + ".";
}

// The folder the field-name files are read from, with its final separator.
std::string FieldFolder(const TRunOptions& o) {
  if (!o.Fields) return ProgramFolder(o.ExeName);
  // An empty folder means the current one: it becomes "." before the separator is added, since a
  // separator alone would name the root.
  return (o.Fields->empty() ? std::string(".") : *o.Fields) + os::PathSeparator();
}

// The rows still without an account once a person's acceptances are written, that the review list, made
// before them, names a near account for.
std::size_t NearMissedLeft(std::string_view reviewed, const TMatch& match, const CodePage& cp) {
  std::set<std::size_t> rows;
  for (const TListLine& l : ReadReviewList(reviewed).Lines) {
    const std::size_t line = std::strtoul(l.Row.c_str(), nullptr, 10);
    if (l.Motif != cp.FromUtf8("sans compte ENT") || l.Code == "AUCUN" || line < 2 || line - 2 >= match.Rows()) continue;
    if (match.Account(line - 2) == kNoRow) rows.insert(line);
  }
  return rows.size();
}

// The lines of the review list at `path`, read as the loads read a file (any encoding, into the code page).
TOutcome ReadMarkedList(const std::string& path, const CodePage& cp, std::vector<TListLine>& lines) {
  std::string text;
  try {
    text = DecodeToCodePage(ReadWholeFile(path), cp);
  } catch (const EFileError& e) {
    return TOutcome::Failure(FileErrorMessage(e, cp));
  }
  TListRead read = ReadReviewList(text);
  if (read.Error)
    return TOutcome::Failure("La liste à vérifier « " + FileNameForMessage(path, cp) + " »" +
                             (read.ErrorLine > 0 ? ", ligne " + std::to_string(read.ErrorLine) : std::string()) +
                             " : " + *read.Error + ".");
  lines = std::move(read.Lines);
  return {};
}

}  // namespace

std::optional<std::string> RefusedOutputs(const TRunOptions& o, const CodePage& cp) {
  const auto quoted = [&](const std::string& path) { return "« " + FileNameForMessage(path, cp) + " »"; };
  const bool students = o.Kind == TMergeKind::Students;
  const bool reportOut = o.Report && *o.Report == "-";
  if (o.Output == "-" && reportOut)
    return std::string("--sortie et --rapport ne peuvent pas aller toutes deux sur la sortie standard (« - »).");

  struct Named {
    std::string What;
    std::string Path;
  };
  std::vector<Named> outputs;
  if (o.Output != "-") outputs.push_back({"--sortie", o.Output});
  if (o.Report && !reportOut) outputs.push_back({"--rapport", *o.Report});
  if (outputs.size() == 2 && os::SameFile(outputs[0].Path, outputs[1].Path))
    return "--sortie " + quoted(outputs[0].Path) + " et --rapport " + quoted(outputs[1].Path) +
           " désignent le même fichier : le rapport écraserait la fusion. Donnez-leur deux noms différents.";

  std::vector<TReadFile> inputs = {{o.Ent, "--ent"}, {o.Pronote, students ? "--eleves" : "--profs"}};
  if (o.Accept) inputs.push_back({*o.Accept, "--accepter"});
  const std::vector<TReadFile> names = FieldNameFiles(FieldFolder(o));
  inputs.insert(inputs.end(), names.begin(), names.end());
  for (const Named& out : outputs)
    if (auto refused = OverwriteRefusal(out.Path, out.What == "--sortie" ? "la fusion" : "le rapport", inputs, cp, out.What))
      return refused;
  return std::nullopt;
}

int RunMerge(const TRunOptions& o, Console& console, const CodePage& cp) {
  const bool students = o.Kind == TMergeKind::Students;
  TSession session(cp);
  // A failed operation's message is a line, and the run stops there.
  const auto failed = [&console](const TOutcome& outcome) {
    if (outcome.Ok()) return false;
    console.EndProgress();
    console.Line(outcome.Message);
    return true;
  };
  try {
    console.Phase("Lecture des fichiers de noms de champs");
    if (failed(session.ReadFieldNames(FieldFolder(o)))) return ExitFailed;
    phases::Mark("fichiers de noms de champs");

    console.Phase(students ? "Lecture du fichier ENT et de l'export des élèves"
                           : "Lecture du fichier ENT et de l'export des professeurs");
    if (failed(session.LoadForMerge(o.Kind, o.Ent, o.Pronote))) return ExitFailed;

    console.Phase("Fusion et écriture");
    // The merged lines are written from the tables as they come, never held whole.
    TMergeResult merged = session.Merge(o.Kind);
    if (failed(merged.Outcome)) return ExitFailed;
    // A marked list completes the answer before anything is written: the review list, as the person
    // saw it, is made before, to say beside the merged file which of its lines were accepted.
    std::optional<std::string> reviewed;
    std::vector<TListLine> marked;
    std::unique_ptr<TReviewList> review;
    if (o.Accept) {
      console.Phase("Lecture de la liste à vérifier");
      if (o.Report) reviewed = session.ReviewText(o.Kind);
      if (failed(ReadMarkedList(*o.Accept, cp, marked))) return ExitFailed;
      if (const TOutcome done = session.AcceptLines(o.Kind, marked); !done.Ok()) {
        failed(TOutcome::Failure("La liste à vérifier « " + FileNameForMessage(*o.Accept, cp) + " », " + done.Message +
                                 " Rien n'est écrit."));
        return ExitFailed;
      }
      merged.Counts = session.Counts(o.Kind);
      if (reviewed) merged.Counts.NearMissed = NearMissedLeft(*reviewed, *session.Slots(o.Kind).Latest(), cp);
    }
    if (o.Output == "-") {
      if (const os::Error e = WriteToStdout(session.MergedPieces(o.Kind))) {
        console.EndProgress();
        console.Line("Impossible d'écrire sur la sortie standard : " +
                     (e.Kind == os::ErrorKind::BrokenPipe ? std::string("le programme qui la lisait s'est arrêté")
                                                          : FrenchReason(e)) +
                     ".");
        return ExitFailed;
      }
    } else {
      // The review list's accounts are looked for while the merged file is written and flushed: the list
      // reads only what the merge left, and the disk's wait is the list's time.
      TOutcome saved;
      InParallel(o.Report && !reviewed ? 2 : 1, [&](std::size_t part) {
        if (part == 0) saved = session.SaveMerged(o.Kind, o.Output);
        else review = session.Review(o.Kind);
      });
      if (failed(saved)) return ExitFailed;
    }

    TMergeCounts counts = merged.Counts;
    if (o.Report && reviewed) {
      console.Phase("Écriture du rapport");
      const std::string text = MarkAccepted(*reviewed, marked);
      const std::string written = "La fusion est écrite " + Where(o, cp) + ", mais pas le rapport. ";
      if (*o.Report == "-") {
        if (const os::Error e = os::WriteBytes(os::Stream::Out, text)) {
          console.EndProgress();
          console.Line(written + "Impossible d'écrire le rapport sur la sortie standard : " + FrenchReason(e) + ".");
          return ExitFailed;
        }
      } else if (failed(session.SaveReviewText(text, *o.Report, o.Output, written))) {
        return ExitFailed;
      }
    } else if (o.Report) {
      console.Phase("Écriture du rapport");
      if (!review) review = session.Review(o.Kind);
      counts.NearMissed = review->NearMissed();
      // The merged file stands whatever becomes of the list: a failure says both.
      const std::string written = "La fusion est écrite " + Where(o, cp) + ", mais pas le rapport. ";
      if (*o.Report == "-") {
        for (std::string_view piece = review->Next(); !piece.empty(); piece = review->Next()) {
          if (const os::Error e = os::WriteBytes(os::Stream::Out, piece)) {
            console.EndProgress();
            console.Line(written + "Impossible d'écrire le rapport sur la sortie standard : " + FrenchReason(e) + ".");
            return ExitFailed;
          }
        }
        phases::Mark("rapport");
      } else if (failed(session.SaveReview(*review, *o.Report, o.Output, written))) {
        return ExitFailed;
      }
    }
    console.EndProgress();
    console.Line(Summary(o, counts, cp));
    return ExitOk;
  } catch (const std::bad_alloc&) {
    console.EndProgress();
    console.Line("Mémoire insuffisante pour cette fusion.");
    return ExitFailed;
  } catch (const std::exception& e) {
    // The window's general error report: the error as it comes, and the run stops.
    console.EndProgress();
    console.Line(std::string("Erreur : ") + e.what());
    return ExitFailed;
  }
}

}  // namespace jumelor
