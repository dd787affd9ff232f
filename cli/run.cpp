#include "cli/run.h"

#include <exception>

#include "app/fieldnames.h"
#include "app/unit1.h"
#include "cli/cliplatform.h"
#include "cli/console.h"
#include "merge/review.h"
#include "merge/merge.h"
#include "os/os.h"
#include "text/codepage.h"
#include "text/fileio.h"
#include "text/phases.h"
#include "text/stringlist.h"

namespace jumelor {

namespace {

// Entries each followed by CR LF, exactly the bytes the save writes.
os::Error WriteToStdout(const TStringList& lines) {
  TSavedPieces pieces(lines);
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

// The program file the form takes for its own: the field-name files are read beside it.
std::string FormExeName(const TRunOptions& o) {
  if (!o.Fields) return o.ExeName;
  return (o.Fields->empty() ? std::string(".") : *o.Fields) + os::PathSeparator() + "jumelor-cli";
}

}  // namespace

std::optional<std::string> RefusedOutputs(const TRunOptions& o) {
  const CodePage& cp = SystemCodePage();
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

  const std::string folder = ProgramFolder(FormExeName(o));
  std::vector<Named> inputs = {{"--ent", o.Ent}, {students ? "--eleves" : "--profs", o.Pronote}};
  for (std::string_view file : {EntFieldFile, StudentFieldFile, TeacherFieldFile})
    inputs.push_back({"le fichier de noms de champs", folder + std::string(file)});
  for (const Named& out : outputs)
    for (const Named& in : inputs)
      if (os::SameFile(out.Path, in.Path))
        return out.What + " " + quoted(out.Path) + " désigne le même fichier que " + in.What + " " +
               quoted(in.Path) + " : il serait écrasé. Choisissez un autre nom pour " + out.What + ".";
  return std::nullopt;
}

int RunMerge(const TRunOptions& o, Console& console, const std::function<void(TForm1&)>& merge) {
  const CodePage& cp = SystemCodePage();
  const bool students = o.Kind == TMergeKind::Students;
  // The form finds the field-name files beside "its own file": a name inside the chosen folder.
  CliPlatform platform(console, FormExeName(o));
  platform.Answer("OpenDialog2", o.Ent);
  platform.Answer(students ? "OpenDialog3" : "OpenDialog1", o.Pronote);
  // Standard output: the save dialog is cancelled and the lines the merge built are written here.
  if (o.Output != "-") platform.Answer(students ? "SaveDialog1" : "SaveDialog2", o.Output);

  TForm1 form(platform, cp);
  // What the merge found: the summary counts from it, the review list reads it.
  TMatchTrace trace;
  trace.WithLinks = o.Report.has_value();
  form.MergeTrace = &trace;
  try {
    console.Phase("Lecture des fichiers de noms de champs");
    form.FormCreate();
    phases::Mark("fichiers de noms de champs");
    if (form.Terminated()) return ExitFailed;

    console.Phase("Lecture du fichier ENT");
    form.Button1Click();
    if (form.Terminated() || !form.EntLoaded) return ExitFailed;

    console.Phase(students ? "Lecture de l'export des élèves" : "Lecture de l'export des professeurs");
    if (students) form.Button2Click();
    else form.Button4Click();
    if (form.Terminated() || !(students ? form.StudentsLoaded : form.TeachersLoaded)) return ExitFailed;

    console.Phase("Fusion et écriture");
    const int before = platform.Messages();
    if (merge) merge(form);
    else if (students) form.Button3Click();
    else form.Button5Click();
    // With both inputs loaded, the only message a merge can show is the failure of its save.
    if (platform.Messages() != before) return ExitFailed;
    if (o.Output == "-") {
      if (const os::Error e = WriteToStdout(students ? form.MergedStudentLines : form.MergedTeacherLines)) {
        console.Line("Impossible d'écrire sur la sortie standard : " +
                     (e.Kind == os::ErrorKind::BrokenPipe ? std::string("le programme qui la lisait s'est arrêté")
                                                          : FrenchReason(e)) +
                     ".");
        return ExitFailed;
      }
    }

    // A merge run some other way (the literal scan of the benchmarks) leaves no trace: the same matching
    // makes it, without touching the slots.
    if (!trace.Recorded)
      trace = students ? TraceStudents(form.StudentColumns, form.EntColumns, cp, trace.WithLinks)
                       : TraceTeachers(form.TeacherColumns, form.EntColumns);
    TMergeCounts counts = students ? CountStudents(form.StudentColumns, form.EntColumns, trace)
                                   : CountTeachers(form.TeacherColumns, form.EntColumns, trace);
    phases::Mark("décompte");
    if (o.Report) {
      console.Phase("Écriture du rapport");
      TReviewList review(students ? form.StudentColumns : form.TeacherColumns, form.EntColumns, trace, cp, students);
      counts.NearMissed = review.NearMissed();
      phases::Mark("comptes proches");
      // The merged file stands whatever becomes of the list: a failure says both.
      const std::string merged = "La fusion est écrite " + Where(o, cp) + ", mais pas le rapport. ";
      if (*o.Report == "-") {
        for (std::string_view piece = review.Next(); !piece.empty(); piece = review.Next()) {
          if (const os::Error e = os::WriteBytes(os::Stream::Out, piece)) {
            console.EndProgress();
            console.Line(merged + "Impossible d'écrire le rapport sur la sortie standard : " + FrenchReason(e) + ".");
            return ExitFailed;
          }
        }
      } else {
        try {
          WriteWholeFileAtomically(*o.Report, [&review] { return review.Next(); });
        } catch (const EFileError& e) {
          console.EndProgress();
          console.Line(merged + FileErrorMessage(e, cp));
          return ExitFailed;
        }
      }
      phases::Mark("rapport");
    }
    console.EndProgress();
    console.Line(Summary(o, counts, cp));
    return ExitOk;
  } catch (const std::bad_alloc&) {
    console.Line("Mémoire insuffisante pour cette fusion.");
    return ExitFailed;
  } catch (const std::exception& e) {
    // The window's general error report: the error as it comes, and the run stops.
    console.Line(std::string("Erreur : ") + e.what());
    return ExitFailed;
  }
}

}  // namespace jumelor
