// The plain nested scans, row after row from the first, that the indexed matches equal slot for slot.
// Quadratic: for checking only (tests, benchmarks, fuzzers); no shipped program links them.
#pragma once

#include <cstddef>

#include "load/tables.h"

namespace jumelor {

class CodePage;

// For each student row, the first ENT row with profile ELEVE and its names; its links looked up by
// IndexOf. The same slots and the same answer as MatchStudents, and the same refusals.
std::size_t MatchStudentsLiteral(TColumnTable& students, const TColumnTable& ent, const CodePage& cp);
// For each teacher row, the first ENT row with profile ENSEIGNANT and its names.
std::size_t MatchTeachersLiteral(TColumnTable& teachers, const TColumnTable& ent);

}  // namespace jumelor
