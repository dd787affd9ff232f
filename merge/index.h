// What the matching reads of the ENT table: the accounts of one profile by their names, and, for the
// students, each account's links as the ENT rows they name. Internal to merge/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "load/columns.h"
#include "load/tables.h"
#include "merge/ahead.h"
#include "merge/keys.h"
#include "merge/match.h"
#include "merge/merge.h"
#include "base/bigbuffer.h"
#include "text/fields.h"

namespace jumelor {

class CodePage;

// Numbers by hash; whether what lies behind two numbers is equal is the caller's question. Keeps, of
// numbers that compare equal, only the first inserted, so inserting in file order makes Find answer the
// first in file order. Filled to three quarters at most: 8 bytes a slot.
class TRowTable {
public:
  explicit TRowTable(std::size_t expected);

  JUMELOR_PREFETCHES void PrefetchSlot(std::uint64_t h) const noexcept { Prefetch(&slots_[h & mask_]); }

  // The first number on h's probe chain that `same` accepts, or kNoRow.
  template <class Same>
  std::uint32_t Find(std::uint64_t h, Same same) const {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == kNoRow) return kNoRow;
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

  // The first number on h's chain with h's tag, or kNoRow: what Find answers whenever that number turns
  // out equal, which the caller checks.
  std::uint32_t FirstTagged(std::uint64_t h) const noexcept {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == kNoRow || s.tag == tag) return s.row;
    }
  }

  // Adds `row` under h, unless a number that same(number) accepts is there already: then answers that
  // number (kNoRow once added).
  template <class Same>
  std::uint32_t InsertFirst(std::uint64_t h, std::uint32_t row, Same same) {
    const std::uint32_t tag = Tag(h);
    for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.row == kNoRow) {
        s = Slot{tag, row};
        return kNoRow;
      }
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t row;
  };
  static std::uint32_t Tag(std::uint64_t h) noexcept { return static_cast<std::uint32_t>(h >> 32); }

  THugeArray<Slot> slots_;
  std::size_t mask_ = 0;
};

// Every ENT row by its identifier, under the list lookup's comparison (the code page's SameText): answers
// the first row in file order whose identifier equals a text, as a scan from the top would.
class TIdLookup {
public:
  TIdLookup(const TColumnTable& ent, const CodePage& cp);
  // The first row whose identifier equals `text`, or kNoRow.
  std::uint32_t Find(std::string_view text) const;
  // The same for texts [0, n) of `texts`, into found[0, n): read ahead, for many at once.
  void FindMany(std::size_t n, const std::string_view* texts, std::uint32_t* found) const;

private:
  TColumnView id_;
  TKeyRule rule_;
  TRowTable table_;
};

// The names of student row `s`'s guardians, read once for all the links of its account.
struct TGuardianNames {
  std::string_view First[Guardians], Last[Guardians];
  void Read(const TColumnView (&guardianFirst)[Guardians], const TColumnView (&guardianLast)[Guardians],
            std::size_t s) noexcept;
  // GuardianOf, for these names.
  std::uint8_t Of(const TColumnView& entFirst, const TColumnView& entLast, std::uint32_t g) const noexcept;
};

// The ENT rows of a profile (compared folded), in file order: every account a row could match.
THugeArray<std::uint32_t> ProfileRows(const TColumnView& profile, std::string_view name);

// Which guardian of student row `s` an ENT account `g` is: the first of 1..5 whose names it carries
// (folded equality, last name then first name), or 0. Guardian 5 too: an account has only four links,
// but any of them may be guardian 5's.
std::uint8_t GuardianOf(const TColumnView& entFirst, const TColumnView& entLast, std::uint32_t g,
                        const TColumnView (&guardianFirst)[Guardians], const TColumnView (&guardianLast)[Guardians],
                        std::size_t s);

// The ENT accounts of one profile, in file order, numbered from 0: found by their names (folded), the
// first in file order; for the students each with its four links as ENT rows.
class TAccountIndex final : public TEntIndexes {
public:
  // `cp`, which compares the links' identifiers, only for the students.
  TAccountIndex(const TColumnTable& ent, bool students, const CodePage* cp);
  bool Serve(const TColumnTable& ent, bool students, const CodePage* cp) const noexcept override;

  std::size_t size() const noexcept { return linked_->Rows.size(); }
  // The ENT row of account p.
  std::uint32_t Row(std::uint32_t p) const noexcept { return linked_->Rows[p]; }
  // Students: account p's links 5..8, each the ENT row its identifier names, kNoRow or kEmptyLink.
  const std::array<std::uint32_t, EntLinks>& Links(std::uint32_t p) const noexcept { return linked_->Links[p]; }

  // For each row from + i in [from, to) of `first` and `last`, the account with those names (its number)
  // in found[i], or kNoRow.
  void FindAll(const TColumnView& first, const TColumnView& last, std::size_t from, std::size_t to,
               std::uint32_t* found) const;
  // The other accounts with the names of account p, which is the first of them, in file order.
  std::span<const std::uint32_t> LaterHomonyms(std::uint32_t p) const noexcept;
  // The accounts' rows and links, as the answers keep them.
  std::shared_ptr<const TAccountLinks> Linked() const noexcept { return linked_; }
  // Every later homonym, as TMatch::Homonyms gives them.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& Homonyms() const noexcept { return homonyms_; }

  JUMELOR_PREFETCHES void PrefetchAccount(std::uint32_t p) const noexcept {
    if (p != kNoRow) Prefetch(&linked_->Rows[p]);
  }
  JUMELOR_PREFETCHES void PrefetchLinks(std::uint32_t p) const noexcept {
    if (p != kNoRow) Prefetch(&linked_->Links[p]);
  }

private:
  [[gnu::always_inline]] bool Same(std::uint32_t p, std::string_view first, std::string_view last) const noexcept {
    const std::uint32_t g = linked_->Rows[p];
    return FoldedEqual(first_[g], first) && FoldedEqual(last_[g], last);
  }
  void ResolveLinks(const TColumnTable& ent, const TIdLookup& ids);

  const TColumnTable& ent_;
  const bool students_;
  const CodePage* cp_;
  const std::size_t entRows_;
  const char* firstId_;  // where row 0's identifier lay when the index was made
  TColumnView first_, last_;
  // The accounts' rows and, for the students, their links: shared with the answers made from them.
  std::shared_ptr<TAccountLinks> linked_ = std::make_shared<TAccountLinks>();
  std::unique_ptr<TRowTable> byNames_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> homonyms_;  // ENT rows
  // Later homonyms by their first account: `later_` grouped, each group's first account and start.
  std::vector<std::uint32_t> later_, groupFirst_, groupStart_;
};


}  // namespace jumelor
