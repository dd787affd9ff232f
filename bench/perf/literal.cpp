// jumelor-literal: the command line's run, end to end, with the literal nested-scan matching in place
// of the indexed one: the reference the performance suite sets beside jumelor-cli. Same loads, same
// lines, same save; only the matching differs, and its output must be the same bytes.
//
//   jumelor-literal eleves|profs ENT EXPORT SORTIE
#include <string>
#include <vector>

#include "app/unit1.h"
#include "cli/console.h"
#include "cli/run.h"
#include "merge/merge.h"
#include "reference/literal.h"
#include "os/os.h"
#include "text/codepage.h"

int jumelor::os::ProgramMain(const std::vector<std::string>& args) {
  // The same process settings as jumelor-cli: only the matching differs.
  PrepareCommandLineProcess(args);
  if (args.size() != 5 || (args[1] != "eleves" && args[1] != "profs")) {
    WriteBytes(Stream::Err, "usage: jumelor-literal eleves|profs ENT EXPORT SORTIE\n");
    return 2;
  }
  jumelor::TRunOptions o;
  const bool students = args[1] == "eleves";
  o.Kind = students ? jumelor::TMergeKind::Students : jumelor::TMergeKind::Teachers;
  o.Ent = args[2];
  o.Pronote = args[3];
  o.Output = args[4];
  o.ExeName = ExecutablePath();

  const jumelor::CodePage& cp = jumelor::SystemCodePage();
  jumelor::Console console(cp, false);
  // The merge button's steps, with the literal scan.
  return jumelor::RunMerge(o, console, [&](jumelor::TForm1& form) {
    if (students) {
      jumelor::MatchStudentsLiteral(form.StudentColumns, form.EntColumns, cp);
      form.MergedStudentLines = jumelor::BuildStudentLines(form.StudentColumns);
      form.MergedStudentLines.SaveToFile(o.Output);
    } else {
      jumelor::MatchTeachersLiteral(form.TeacherColumns, form.EntColumns);
      form.MergedTeacherLines = jumelor::BuildTeacherLines(form.TeacherColumns);
      form.MergedTeacherLines.SaveToFile(o.Output);
    }
  });
}
