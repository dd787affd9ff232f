// What a merge found: which ENT row each row of an export is. The merged file, the counts, the review
// list and a person's confirmations all read this one answer; none of them looks for accounts again, and
// none needs to know how the tables keep their texts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/bigbuffer.h"
#include "load/columns.h"

namespace jumelor {

// No ENT row: a row without an account, a guardian without one, a link no account answers to.
inline constexpr std::uint32_t kNoRow = 0xFFFFFFFF;
// A link column left empty in the account's ENT row.
inline constexpr std::uint32_t kEmptyLink = 0xFFFFFFFE;

// One link of a student's account, as the merge followed it.
struct TLinkFound {
  // The ENT row the link's identifier names (the first in file order), kNoRow when no row carries it,
  // kEmptyLink when the link is empty.
  std::uint32_t Target = kEmptyLink;
  // 1..5: the guardian whose names the linked account carries (the first that fits); 0: none.
  std::uint8_t Guardian = 0;
  bool operator==(const TLinkFound&) const = default;
};

// The links of every student account of the ENT, as the ENT rows they name (the first row whose
// identifier equals the link under the list lookup's comparison, kNoRow for none, kEmptyLink for an empty
// link): what the merge looked up once, read again by the review list and a person's confirmations.
struct TAccountLinks {
  THugeArray<std::uint32_t> Rows;                         // the accounts' ENT rows, in file order
  THugeArray<std::array<std::uint32_t, EntLinks>> Links;  // by account, as Rows
  // The links of the account at ENT row e, or nullptr when it is no student account.
  const std::array<std::uint32_t, EntLinks>* Of(std::uint32_t e) const noexcept {
    const auto it = std::lower_bound(Rows.begin(), Rows.end(), e);
    return it != Rows.end() && *it == e ? &Links[static_cast<std::size_t>(it - Rows.begin())] : nullptr;
  }
};

class TMatch {
public:
  TMatch() = default;
  // An answer of `rows` rows, none with an account yet; students' rows carry links and guardians.
  TMatch(std::size_t rows, bool students);

  bool Students() const noexcept { return students_; }
  std::size_t Rows() const noexcept { return account_.size(); }

  // The ENT row of the row's account, or kNoRow.
  std::uint32_t Account(std::size_t row) const noexcept { return account_[row]; }
  void SetAccount(std::size_t row, std::uint32_t ent) noexcept { account_[row] = ent; }

  // Students: link k (0..3, ENT columns 5..8) of the row's account. A row without an account has only
  // empty links.
  TLinkFound Link(std::size_t row, int k) const noexcept {
    return {links_[row][static_cast<std::size_t>(k)], GuardianOfLink(row, k)};
  }
  void SetLink(std::size_t row, int k, TLinkFound link) noexcept;

  // Students: the ENT row written for guardian n (1..5) of the row: the last of its account's links
  // recorded under n, or kNoRow.
  std::uint32_t Guardian(std::size_t row, int n) const noexcept {
    std::uint32_t found = kNoRow;
    for (int k = 0; k < EntLinks; ++k)
      if (GuardianOfLink(row, k) == n) found = links_[row][static_cast<std::size_t>(k)];
    return found;
  }

  // Every account of the merge's profile whose names (folded) repeat an earlier one's: the ENT rows of
  // the first of those names and of this one, in the file order of the later.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Homonyms;

  // Students: the links of every student account, as the merge found them (shared by the answer's
  // copies; nothing when the answer was not made by the merge).
  std::shared_ptr<const TAccountLinks> Linked;

  // The answers, whatever holds the accounts' links.
  bool operator==(const TMatch& o) const {
    return students_ == o.students_ && account_ == o.account_ && links_ == o.links_ && placed_ == o.placed_ &&
           Homonyms == o.Homonyms;
  }

private:
  std::uint8_t GuardianOfLink(std::size_t row, int k) const noexcept {
    return static_cast<std::uint8_t>((placed_[row] >> (3 * k)) & 7u);
  }

  bool students_ = false;
  std::vector<std::uint32_t> account_;
  std::vector<std::array<std::uint32_t, EntLinks>> links_;  // students
  std::vector<std::uint16_t> placed_;                       // students: 3 bits a link, its guardian
};

}  // namespace jumelor
