// A person's confirmations of the review list's proposals, written into the merge's answer: never an
// account nobody confirmed, never one account for two rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "load/tables.h"
#include "merge/match.h"

namespace jumelor {

class CodePage;

// One proposal a person accepted.
struct TAcceptance {
  std::uint32_t Row = 0;      // the export's row
  int Guardian = 0;           // 0: the row's own account; 1..5: that guardian's (students only)
  std::uint32_t Account = 0;  // the ENT row accepted
  bool operator==(const TAcceptance&) const = default;
};

// Why one acceptance cannot be written, for the person who made it.
struct TRefusedAcceptance {
  std::size_t Index = 0;  // of the acceptance in the list given
  std::string Reason;     // French, UTF-8
};

// The answer with `accepted` written into it, in order. A row's own account takes the accepted ENT row,
// and its guardians are found again through that account's links as the merge finds them (each link
// looked up in the ENT's identifiers, recorded under the first guardian whose names it carries). A
// guardian's acceptance records that guardian under the row's link to the accepted account, which must
// be one of the row's account's links.
// Refused, and nothing written: an account accepted for two rows, or for a row while another row holds
// it; a guardian's account that is not linked to the row's account; a row or an account out of the
// tables. Then answers the first refusal.
std::optional<TRefusedAcceptance> Accept(TMatch& match, std::span<const TAcceptance> accepted,
                                         const TColumnTable& pronote, const TColumnTable& ent, const CodePage& cp);

}  // namespace jumelor
