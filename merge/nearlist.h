// The near accounts' lists as the search keeps them, and how common names and birth dates are: shared
// by the index's search and the plain one the tests check it against. Internal to merge/ and its checks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/bigbuffer.h"
#include "load/tables.h"
#include "merge/near.h"

namespace jumelor {

// Counts by a 64-bit key, in one open table.
class TCountTable {
public:
  void Add(std::uint64_t key, std::uint32_t n = 1);
  // Adds one to the count of `key` if the table holds it.
  void AddIfThere(std::uint64_t key) noexcept;
  std::uint32_t Get(std::uint64_t key) const noexcept;
  void AddAll(const TCountTable& other);

private:
  struct TSlot {
    std::uint64_t Key = 0;  // 0: free (a key of 0 is kept as 1)
    std::uint32_t Count = 0;
  };
  void Grow();
  THugeArray<TSlot> slots_;
  std::size_t used_ = 0;
};

// The accounts of the profile: how many, how many carry each first name, each last name (loosely
// folded) and each birth date.
struct TNearCounts {
  std::uint32_t Accounts = 0, Dated = 0;
  TCountTable First, Last, Births;
  // When LastLater: the last names' keys, one per account, counted once CountLastNames says which.
  bool LastLater = false;
  THugeArray<std::uint64_t> LastKeys;
  // The key of a folded name (never 0).
  static std::uint64_t KeyOf(std::string_view foldedName);
  // One account: the keys of its names (0 for an empty one), its birth date (0: unknown).
  void Count(std::uint64_t firstKey, std::uint64_t lastKey, std::uint32_t birth);
  // Counts, of the last names kept, those `needed` (the others are not counted).
  void CountLastNames(std::span<const std::uint64_t> needed);
  void AddAll(const TNearCounts& other);
};

// A candidate as the search first keeps it, scored as if every name and date were common.
TNearAccount NearCandidate(std::uint32_t row, bool taken, const TNearness& how, TBirth birth);
// Keeps `candidate` among the best kKeptNear of `list` by that score.
void OfferNear(TNearList& list, const TNearAccount& candidate);

// What the accounts ENT rows `targets` (a candidate's links, kNoAccount for a link naming no account) say
// of the candidate's family against the person's.
TFamily FamilyOf(const TPersonNames& person, std::span<const std::uint32_t> targets, const TColumnView& entFirst,
                 const TColumnView& entLast, const TLooseFold& fold);

// A person's list once every account was met: each candidate scored with how common its names and date
// are, the proposals put first, the first proposal's twin and whether another is nearly as strong.
void FinishNearList(TNearList& list, const TPersonNames& person, const TNearCounts& counts,
                    const TColumnView& entFirst, const TColumnView& entLast, const TColumnView* entBirth,
                    const TLooseFold& fold);

}  // namespace jumelor
