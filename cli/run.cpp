#include "cli/run.h"

#include <exception>
#include <memory>
#include <vector>

#include "app/fieldnames.h"
#include "base/phases.h"
#include "cli/console.h"
#include "os/os.h"
#include "text/codepage.h"
#include "text/fileio.h"

namespace jumelor {

namespace {

// The merged file's bytes, exactly those the save writes.
os::Error WriteToStdout(TMergedPieces pieces) {
  for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next())
    if (os::Error e = os::WriteBytes(os::Stream::Out, piece)) return e;
  return {};
}

std::string Where(const TRunOptions& o, const CodePage& cp) {
  return o.Output == "-" ? "sur la sortie standard" : "dans " + FileNameForMessage(o.Output, cp);
}

std::string Summary(const TRunOptions& o, const TMergeCounts& c, const CodePage& cp) {
  const bool students = o.Kind == TMergeKind::Students;
  std::string s = std::to_string(c.Rows) + (students ? " élève" : " professeur") + (c.Rows > 1 ? "s" : "") +
                  (c.Rows > 1 ? " écrits " : " écrit ") + Where(o, cp) + " : " + std::to_string(c.WithId) +
                  " avec un identifiant ENT, ";
  // A row matched with an account whose identifier is empty has an account all the same.
  if (c.EmptyId > 0) s += std::to_string(c.EmptyId) + " avec un compte ENT sans identifiant, ";
  s += std::to_string(c.Rows - c.WithId - c.EmptyId) + " sans compte ENT";
  if (c.NearMissed) s += " dont " + std::to_string(*c.NearMissed) + " avec un compte proche";
  if (students)
    s += ", " + std::to_string(c.GuardianIds) + " identifiant" + (c.GuardianIds > 1 ? "s" : "") +
         " de responsables trouvé" + (c.GuardianIds > 1 ? "s" : "");
  return s + ".";
}

// The folder the field-name files are read from, with its final separator.
std::string FieldFolder(const TRunOptions& o) {
  if (!o.Fields) return ProgramFolder(o.ExeName);
  return (o.Fields->empty() ? std::string(".") : *o.Fields) + os::PathSeparator();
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

  const std::string folder = FieldFolder(o);
  std::vector<Named> inputs = {{"--ent", o.Ent}, {students ? "--eleves" : "--profs", o.Pronote}};
  for (const TInputDef* input : {&EntInput, &StudentInput, &TeacherInput})
    inputs.push_back({"le fichier de noms de champs", folder + std::string(input->FieldFileName)});
  for (const Named& out : outputs)
    for (const Named& in : inputs)
      if (os::SameFile(out.Path, in.Path))
        return out.What + " " + quoted(out.Path) + " désigne le même fichier que " + in.What + " " +
               quoted(in.Path) + " : il serait écrasé. Choisissez un autre nom pour " + out.What + ".";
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
    // The file's name is known already: the merged lines are written from the table as they come,
    // never held whole.
    TMergeResult merged = session.Merge(o.Kind, o.Report.has_value(), false);
    if (failed(merged.Outcome)) return ExitFailed;
    if (o.Output == "-") {
      if (const os::Error e = WriteToStdout(session.MergedPieces(o.Kind))) {
        console.EndProgress();
        console.Line("Impossible d'écrire sur la sortie standard : " +
                     (e.Kind == os::ErrorKind::BrokenPipe ? std::string("le programme qui la lisait s'est arrêté")
                                                          : FrenchReason(e)) +
                     ".");
        return ExitFailed;
      }
    } else if (failed(session.SaveMerged(o.Kind, o.Output))) {
      return ExitFailed;
    }

    TMergeCounts counts = merged.Counts;
    if (o.Report) {
      console.Phase("Écriture du rapport");
      const std::unique_ptr<TReviewList> review = session.Review(o.Kind, merged.Trace);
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
