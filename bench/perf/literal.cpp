// jumelor-literal: the command line's run, end to end, with the literal nested-scan matching in place
// of the indexed one: the reference the performance suite sets beside jumelor-cli. Same loads, same
// lines, same save, through the same operations; only the matching differs, and its output must be the
// same bytes.
//
//   jumelor-literal eleves|profs ENT EXPORT SORTIE
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/session.h"
#include "merge/merge.h"
#include "reference/literal.h"
#include "os/os.h"
#include "text/codepage.h"
#include "text/fileio.h"

int jumelor::os::ProgramMain(const std::vector<std::string>& args) {
  // The same process settings as jumelor-cli: only the matching differs.
  PrepareCommandLineProcess(args);
  if (args.size() != 5 || (args[1] != "eleves" && args[1] != "profs")) {
    WriteBytes(Stream::Err, "usage: jumelor-literal eleves|profs ENT EXPORT SORTIE\n");
    return 2;
  }
  const bool students = args[1] == "eleves";
  jumelor::TSession session(jumelor::SystemCodePage());
  jumelor::TInputState& pronote = students ? session.Students : session.Teachers;
  jumelor::TOutcome outcome = session.ReadFieldNames(jumelor::ProgramFolder(ExecutablePath()));
  if (outcome.Ok()) outcome = session.Load(session.Ent, args[2]);
  if (outcome.Ok()) outcome = session.Load(pronote, args[3]);
  if (outcome.Ok()) {
    jumelor::TResultSlots slots(pronote.Columns.Rows(), students);
    slots.Write(students ? jumelor::MatchStudentsLiteral(pronote.Columns, session.Ent.Columns, session.Cp())
                         : jumelor::MatchTeachersLiteral(pronote.Columns, session.Ent.Columns));
    jumelor::TMergedPieces pieces(pronote.Columns, session.Ent.Columns, slots);
    try {
      jumelor::WriteWholeFileAtomically(args[4], [&pieces] { return pieces.Next(); });
    } catch (const jumelor::EFileError& e) {
      outcome = jumelor::TOutcome::Failure(jumelor::FileErrorMessage(e, session.Cp()));
    }
  }
  if (outcome.Ok()) return 0;
  WriteBytes(Stream::Err, outcome.Message + "\n");
  return 1;
}
