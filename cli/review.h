// What a merge found, told to the person who checks it: the counts of the summary line and the
// review list (--rapport). Both read the tables after the merge and change nothing.
#pragma once

#include <cstddef>
#include <string>

#include "load/tables.h"

namespace jumelor {

class CodePage;

struct TMergeCounts {
  std::size_t Rows = 0;         // lines written after the header
  std::size_t WithId = 0;       // rows whose identifier slot is filled
  std::size_t GuardianIds = 0;  // filled guardian slots (students only)
};

TMergeCounts CountStudents(const TColumnTable& students);
TMergeCounts CountTeachers(const TColumnTable& teachers);

// The review list as the bytes of a ";"-separated file in the code page `cp`, lines ended by CR LF,
// header first. Lines of the export are numbered as in the file (the header is line 1); ENT accounts
// are named by identifier and line of the ENT file. Listed, in export order:
// - "sans compte ENT": no account of the profile carries the row's names;
// - "plusieurs comptes ENT": more than one does; the first in file order was taken, the others are named;
// - "compte ENT sans identifiant": the account found has an empty identifier;
// - students only, "responsable sans identifiant": a guardian named in the export whose identifier
//   stayed empty although the student was found, with the links of the student's account that went to
//   no guardian.
std::string ReviewStudents(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp);
std::string ReviewTeachers(const TColumnTable& teachers, const TColumnTable& ent, const CodePage& cp);

}  // namespace jumelor
