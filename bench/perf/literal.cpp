// jumelor-literal: the command line's run, end to end, with the literal nested-scan matching in place
// of the indexed one: the reference the performance suite sets beside jumelor-cli. Same loads, same
// lines, same save; only the matching differs, and its output must be the same bytes.
//
//   jumelor-literal eleves|profs ENT EXPORT SORTIE
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/unit1.h"
#include "cli/console.h"
#include "cli/run.h"
#include "cli/tuning.h"
#include "merge/merge.h"
#include "text/codepage.h"

int main(int argc, char** argv) {
  // The same process settings as jumelor-cli: only the matching differs.
  jumelor::RestartWithBatchAllocator(argv);
  if (argc != 5 || (std::string(argv[1]) != "eleves" && std::string(argv[1]) != "profs")) {
    std::fputs("usage: jumelor-literal eleves|profs ENT EXPORT SORTIE\n", stderr);
    return 2;
  }
  jumelor::TRunOptions o;
  const bool students = std::string(argv[1]) == "eleves";
  o.Kind = students ? jumelor::TMergeKind::Students : jumelor::TMergeKind::Teachers;
  o.Ent = argv[2];
  o.Pronote = argv[3];
  o.Output = argv[4];
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  o.ExeName = n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : argv[0];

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
