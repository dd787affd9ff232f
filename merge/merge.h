// The two merges: which ENT account each Pronote row is (students: and which accounts are its
// guardians'), answered as a TMatch (merge/match.h).
//
// Names are compared by folded equality (only a..z become A..Z; accents, blanks and hyphens count). Of
// several qualifying ENT accounts the first in file order is taken; for a student, when the ENT file gives
// its accounts' birth dates and exactly one of those accounts carries the student's, that one.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "load/tables.h"
#include "merge/match.h"

namespace jumelor {

class CodePage;

// Profiles (compared folded) of the accounts each merge looks for.
inline constexpr std::string_view StudentProfile = "ELEVE";
inline constexpr std::string_view TeacherProfile = "ENSEIGNANT";

// What a merge of students (or of teachers) reads of an ENT table, made ahead of it: a front end that knows
// which merge comes can make it while the export is still loading. Made from the table as it stands, with
// the code page given; serves only that table unchanged (merge/index.h holds what is inside).
class TEntIndexes {
public:
  virtual ~TEntIndexes() = default;
  // Whether these indexes serve a merge of `students` over `ent` whose identifiers compare by `cp` (none for
  // the teachers): the same table, its identifiers where they were when the indexes were made.
  virtual bool Serve(const TColumnTable& ent, bool students, const CodePage* cp) const noexcept = 0;
};
std::unique_ptr<const TEntIndexes> IndexEnt(const TColumnTable& ent, bool students, const CodePage& cp);

// For each student row: the first ENT account of profile ELEVE with the student's names (or, among
// several, the only one with the student's birth date, when the ENT's birth-date list is filled). Then
// each of that account's links 5..8, in order, is looked up in ENT column 1 (the first row equal under
// cp.SameText) and, if that account's names are guardian n's (the first of 1..5 that fits), recorded under
// guardian n, a later link replacing an earlier one. Time proportional to the rows of both tables.
// Throws std::invalid_argument, naming the table, when a table lacks lists, its lists differ in length,
// or it holds 2^32 - 2 rows or more. With `ready` indexes of this ENT table, reads them instead of
// making its own.
TMatch MatchStudents(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp,
                     const TEntIndexes* ready = nullptr);
// For each teacher row: the first ENT account of profile ENSEIGNANT with the teacher's names.
TMatch MatchTeachers(const TColumnTable& teachers, const TColumnTable& ent, const TEntIndexes* ready = nullptr);

// The links of every student account of `ent`, looked up as MatchStudents looks them up.
TAccountLinks LinkStudentAccounts(const TColumnTable& ent, const CodePage& cp);

// The rows of `table`, once it is checked to have `lists` lists of one length; throws as the matches do.
std::size_t CheckedRows(const TColumnTable& table, int lists, const char* what);

// Whether the ENT table gives its accounts' birth dates: its birth-date list holds a date for each row
// (the field-name file's ninth line names it, and the file's header holds it).
bool EntHasBirthDates(const TColumnTable& ent);

}  // namespace jumelor
