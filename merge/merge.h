// The two merges: match Pronote rows with ENT accounts, fill the result slots, build the merged lines.
#pragma once

#include "load/tables.h"
#include "text/stringlist.h"

namespace jumelor {

class CodePage;

// ENT columns 1..8: identifier, profile, first name, last name, links 1..4.
// Student columns 1..13: last, first, birth date, guardians 1..5 (last, first); 14 the student's
// identifier; 15..19 guardians 1..5's identifiers.
// Teacher columns 1..2: last, first; 3 the teacher's identifier.

// Fills the student result slots in place (never clears them). Indexed: time proportional to the rows.
void MatchStudents(TColumnTable& students, const TColumnTable& ent, const CodePage& cp);
void MatchTeachers(TColumnTable& teachers, const TColumnTable& ent);

// The plain nested scans the indexed matches must equal, slot for slot.
void MatchStudentsLiteral(TColumnTable& students, const TColumnTable& ent, const CodePage& cp);
void MatchTeachersLiteral(TColumnTable& teachers, const TColumnTable& ent);

// Header line then one line per row, values joined by ";".
TStringList BuildStudentLines(const TColumnTable& students);
TStringList BuildTeacherLines(const TColumnTable& teachers);

}  // namespace jumelor
