#include "cli/run.h"

#include <exception>

#include "app/unit1.h"
#include "cli/cliplatform.h"
#include "cli/console.h"
#include "cli/review.h"
#include "text/codepage.h"
#include "text/fileio.h"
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

std::string Summary(const TRunOptions& o, const TMergeCounts& c, const CodePage& cp) {
  const bool students = o.Kind == TMergeKind::Students;
  const std::string where = o.Output == "-" ? "sur la sortie standard" : "dans " + cp.ToUtf8(o.Output);
  std::string s = std::to_string(c.Rows) + (students ? " élève" : " professeur") + (c.Rows > 1 ? "s" : "") +
                  (c.Rows > 1 ? " écrits " : " écrit ") + where + " : " + std::to_string(c.WithId) +
                  " avec un identifiant ENT, " + std::to_string(c.Rows - c.WithId) + " sans compte ENT";
  if (students)
    s += ", " + std::to_string(c.GuardianIds) + " identifiant" + (c.GuardianIds > 1 ? "s" : "") +
         " de responsables trouvé" + (c.GuardianIds > 1 ? "s" : "");
  return s + ".";
}

}  // namespace

int RunMerge(const TRunOptions& o, Console& console, const std::function<void(TForm1&)>& merge) {
  const CodePage& cp = SystemCodePage();
  const bool students = o.Kind == TMergeKind::Students;
  // The form finds the field-name files beside "its own file": a name inside the chosen folder.
  std::string exe = o.ExeName;
  if (o.Fields) exe = (o.Fields->empty() ? std::string(".") : *o.Fields) + "/jumelor-cli";

  CliPlatform platform(console, exe);
  platform.Answer("OpenDialog2", o.Ent);
  platform.Answer(students ? "OpenDialog3" : "OpenDialog1", o.Pronote);
  // Standard output: the save dialog is cancelled and the lines the merge built are written here.
  if (o.Output != "-") platform.Answer(students ? "SaveDialog1" : "SaveDialog2", o.Output);

  TForm1 form(platform, cp);
  try {
    console.Phase("Lecture des fichiers de noms de champs");
    form.FormCreate();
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

    if (o.Report) {
      console.Phase("Écriture du rapport");
      const std::string review = students ? ReviewStudents(form.StudentColumns, form.EntColumns, cp)
                                          : ReviewTeachers(form.TeacherColumns, form.EntColumns, cp);
      try {
        WriteWholeFileAtomically(*o.Report, review);
      } catch (const EFileError& e) {
        console.Line(e.what());
        return ExitFailed;
      }
    }
    console.EndProgress();
    console.Line(Summary(o, students ? CountStudents(form.StudentColumns) : CountTeachers(form.TeacherColumns), cp));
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
