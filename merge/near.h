// Accounts whose names are near a person's: the review list's advice for a row the merge left without
// an account, or a guardian left without an identifier. The merge's rule stays folded equality; this
// only says which account the row probably is, and why the merge missed it.
//
// Names are compared by their loose folding (merge/loosefold.h), at its last level. Two people's names
// are near when, by kind, from the closest:
//   CaseOfAccents  both names equal once the letters' case is folded ("HÉLÈNE" and "Hélène");
//   Accents        ... and accents removed ("Helene" and "Hélène");
//   Separators     ... and blanks, hyphens and apostrophes dropped ("Jean-Baptiste", "Jean Baptiste");
//   Ligatures      ... and œ, æ, ß written oe, ae, ss ("Lecœur" and "LECOEUR");
//   Swapped        the first name of each is the last name of the other;
//   Contained      one name equal, and the other one's words a run of the other's words, cut at
//                  blanks, hyphens and apostrophes ("MARTIN" and "MARTIN DUPONT", "Marie", "Marie-Claire");
//   OneLetter      one name equal, and in the other one letter typed wrong, missing or added, both
//                  spellings having 5 letters or more ("BERNARD" and "BERNAD").
// The first four say how far the folding had to go: the farthest level either name needed.
//
// Where the ENT gives its accounts' birth dates, they rank the near accounts before the kinds do: the
// names alone cannot tell homonyms apart, and a wrong first account puts a child on another's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "load/tables.h"
#include "merge/dates.h"

namespace jumelor {

class TLooseFold;

enum class TNearKind : std::uint8_t { CaseOfAccents, Accents, Separators, Ligatures, Swapped, Contained, OneLetter };

// The fixed ASCII code of each kind, which the list carries for filtering: CASSE_ACCENT, ACCENT,
// SEPARATEUR, LIGATURE, INVERSION, INCLUS, FRAPPE.
std::string_view NearCode(TNearKind kind) noexcept;

// How one name of a pair compares, for the first four kinds.
enum class TNameGap : std::uint8_t { Same, Case, Accents, Separators, Ligatures };

struct TNearness {
  TNearKind Kind = TNearKind::CaseOfAccents;
  TNameGap First = TNameGap::Same, Last = TNameGap::Same;  // the first four kinds
  bool OnFirst = false;  // Contained, OneLetter: the first name is the one that differs (else the last)
  // Contained: +1 the person's name is the longer, -1 the account's. OneLetter: +1 the account's
  // spelling has a letter more, -1 a letter less, 0 one letter differs.
  std::int8_t Side = 0;
  // Contained: the word of the longer name where the shorter begins (0: its first word).
  std::uint8_t Word = 0;
};

// The reason in plain French (UTF-8), the person's names against the account's: "accents (prénom)",
// "prénom et nom inversés", "une lettre de moins dans le nom de l'ENT"...
std::string NearReason(const TNearness& how);

// Names beyond these sizes take part only in the first five kinds.
inline constexpr std::size_t kNearMaxWords = 8;     // words of the longer name, for Contained
inline constexpr std::size_t kNearMinLetters = 5;   // letters of each spelling, for OneLetter
inline constexpr std::size_t kNearMaxLetters = 64;  // ...and at most

// A person's or an account's first and last names, folded loosely once.
struct TLooseNames {
  TLooseNames() = default;
  TLooseNames(const TLooseNames&) = delete;  // the folded names lie in its own buffer
  TLooseNames& operator=(const TLooseNames&) = delete;
  TLooseNames(TLooseNames&&) = default;

  std::string_view First, Last;              // as written
  std::string_view FoldedFirst, FoldedLast;  // in the buffer below
  std::vector<std::uint32_t> FirstWords, LastWords;  // word breaks in the folded names
  void Set(const TLooseFold& fold, std::string_view first, std::string_view last);

private:
  std::vector<char> buffer_;
};

// How `account`'s names are near `person`'s, or nothing when they are not, or are equal by the
// merge's rule.
std::optional<TNearness> CompareNames(const TLooseFold& fold, const TLooseNames& person, const TLooseNames& account);
std::optional<TNearness> CompareNames(const TLooseFold& fold, std::string_view personFirst, std::string_view personLast,
                                      std::string_view accountFirst, std::string_view accountLast);


inline constexpr std::size_t kMaxNear = 3;   // accounts named for one person
inline constexpr std::size_t kKeptNear = 8;  // accounts kept to choose them from

inline constexpr std::uint32_t kNoAccount = 0xFFFFFFFF;

struct TNearAccount {
  std::uint32_t Row = 0;  // ENT row
  bool Taken = false;
  TNearness How;
  TBirth Birth = TBirth::Unknown;
  // Contained: how many accounts near the person carry the same name as this one in the name that
  // differs (a common name is a weaker sign than a rare one). 0 for the other kinds.
  std::uint32_t Common = 0;
};

// The order of a person's near accounts, which ties nowhere: the birth date (the person's, unknown,
// another), the kind, for Contained the word where the names meet and then the rarer name, accounts
// no other row took, file order.
bool NearBefore(const TNearAccount& a, const TNearAccount& b) noexcept;

// The best accounts near one person, best first: View() those to name, Kept() a few more.
struct TNearList {
  std::uint8_t Count = 0;
  std::array<TNearAccount, kKeptNear> Items{};
  // When the first account's names (loosely folded) are another kept account's, and the birth dates
  // do not tell the two apart: that other account's ENT row (the first such), else kNoAccount.
  std::uint32_t Twin = kNoAccount;
  std::span<const TNearAccount> View() const noexcept { return {Items.data(), std::min<std::size_t>(Count, kMaxNear)}; }
  std::span<const TNearAccount> Kept() const noexcept { return {Items.data(), Count}; }
};

struct TPersonNames {
  std::string_view First, Last;
  std::string_view Birth = {};  // the person's birth date as written, if known
};

// ENT list of the accounts' birth dates, when the ENT file gives them (its field-name file's ninth line).
inline constexpr int kEntBirthList = EntBirth;

// For each person, the accounts among ENT rows `rows` (in file order) whose names (ENT columns 3 and 4)
// are near, at most kKeptNear, in the order of NearBefore; the birth dates from ENT list kEntBirthList
// when the table has it.
// Time: one pass over `rows`, each account looked up in an index of the persons' names by a few dozen
// keys at most; no account is compared with every person, nor a person with every account. The pass is
// shared among `parts` threads (0: the processor's cores, as the number of accounts makes worth it);
// the outcome is the same for any number.
std::vector<TNearList> FindNearAccounts(std::span<const TPersonNames> persons, const TColumnTable& ent,
                                        std::span<const std::uint32_t> rows,
                                        const std::function<bool(std::uint32_t)>& taken, const TLooseFold& fold,
                                        std::size_t parts = 0);

}  // namespace jumelor
