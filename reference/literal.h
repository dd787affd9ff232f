// The plain nested scans, row after row from the first, that the indexed searches must equal: the
// matches account for account, the near accounts list for list. Quadratic: for checking only (tests,
// benchmarks, fuzzers); no shipped program links them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "load/tables.h"
#include "merge/match.h"
#include "merge/near.h"

namespace jumelor {

class CodePage;
class TLooseFold;

// For each student row, the first ENT row with profile ELEVE and its names (or the only one of those
// with the student's birth date, when the ENT gives them); its links looked up by IndexOf. The same
// answer as MatchStudents, homonyms included, and the same refusals.
TMatch MatchStudentsLiteral(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp);
// For each teacher row, the first ENT row with profile ENSEIGNANT and its names.
TMatch MatchTeachersLiteral(const TColumnTable& teachers, const TColumnTable& ent);

// The near accounts of one person among ENT rows `rows`, every account compared with it and each link
// looked up from the top of the identifiers: the list FindNearAccounts keeps for that person.
TNearList FindNearAccountsLiteral(const TPersonNames& person, const TColumnTable& ent,
                                  std::span<const std::uint32_t> rows, const std::function<bool(std::uint32_t)>& taken,
                                  const TLooseFold& fold, const CodePage* links = nullptr);

}  // namespace jumelor
