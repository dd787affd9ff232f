// What a merge found, told to the person who checks it: the counts of the summary line and the
// review list (--rapport). Both read the tables and the result slots after the merge and change nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "load/tables.h"
#include "merge/slots.h"

namespace jumelor {

class CodePage;

struct TMergeCounts {
  std::size_t Rows = 0;         // lines written after the header
  std::size_t WithId = 0;       // rows whose identifier slot is filled
  std::size_t EmptyId = 0;      // rows matched with an account whose identifier is empty
  std::size_t GuardianIds = 0;  // filled guardian slots (students only)
  // Rows without an account for which the review list names a near one; known once the list is made.
  std::optional<std::size_t> NearMissed;
};

// What the slots hold once a merge wrote them (its latest match).
TMergeCounts CountMerged(const TColumnTable& ent, const TResultSlots& slots);

// The review list: a ";"-separated file in the code page `cp`, lines ended by CR LF, header first,
// made from the latest match the slots hold. Lines of the export are numbered as in the
// file (the header is line 1), and so are ENT accounts, named by identifier and line. Listed, row by
// row in export order:
// - "sans compte ENT": the merge found no account; one line for each near account of the profile
//   (merge/near.h), best first, at most three, or one line saying there is none (code AUCUN);
// - "plusieurs comptes ENT": several accounts carry the row's names; the first was taken, the others
//   are named;
// - "compte ENT sans identifiant": the account found has an empty identifier;
// - students only, for each guardian n in order: "rattachement remplacé" for a linked account written
//   into guardian n's slot and then replaced there by a later link; "responsable sans identifiant" for a
//   guardian named in the export whose slot stayed empty, with each of the student's linked accounts
//   near that guardian among those that went to no guardian (or code AUCUN), and all those beside.
// The accounts near the rows without one are found when the list is made; its bytes come piece by
// piece, so that a list of a million rows is never held whole.
class TReviewList {
public:
  // `rowsPerPiece`: rows of the export that have lines written into one piece (0: enough for about a
  // megabyte); the pieces are made on the processor's cores, and the list is the same whatever their
  // size.
  // Throws std::invalid_argument when no merge wrote the slots since the tables were loaded.
  TReviewList(const TColumnTable& pronote, const TColumnTable& ent, const TResultSlots& slots, const CodePage& cp,
              std::size_t rowsPerPiece = 0);
  ~TReviewList();
  TReviewList(const TReviewList&) = delete;
  TReviewList& operator=(const TReviewList&) = delete;

  // Rows without an account that have a near one.
  std::size_t NearMissed() const;
  // The next piece of the list's bytes (about a megabyte, whole lines), empty once all were given.
  // Valid until the next call.
  std::string_view Next();
  // The rest of the list at once.
  std::string Rest();

private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace jumelor
