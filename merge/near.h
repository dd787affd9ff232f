// Accounts whose names are near a person's: the review list's advice for a row the merge left without
// an account (or matched with an account of another birth date), or a guardian left without an
// identifier. The merge's rule stays folded equality; this only says which account the row probably
// is, why the merge missed it, and how sure that is.
//
// Names are compared by their loose folding (merge/loosefold.h), at its last level, name by name: the
// person's first name with the account's, the last with the last (or crossed, when that fits better:
// first and last names swapped). Each of the person's names is, to the account's:
//   Equal       the same once folded loosely ("HÉLÈNE" and "Hélène", "N'DIAYE" and "NDIAYE");
//   Contained   the words of one a run of the other's words ("MARTIN" and "MARTIN DUPONT");
//   OneEdit     one letter wrong, missing or added ("BERNARD" and "BERNAD", "Léna" and "Lina");
//   Transposed  two adjacent letters swapped ("BERNARD" and "BERNADR");
//   TwoEdits    two such slips, in names of five letters or more;
//   Different   none of these; Empty when either is empty (an empty name is near nothing).
// The kinds the list names come from the two names and the birth date (NearKindOf).
//
// An account is a candidate when one name is Equal and the other Equal, Contained, OneEdit or
// Transposed; when both names are Equal crossed; or, where both birth dates are known and the same,
// when either name is near in any of the ways above. Each candidate is scored as a person weighs the
// evidence (NearScore): each name's agreement, the more for a name few accounts carry; the birth date,
// strongly for the same, against for another; an account another row took, against. A candidate is
// proposed only when two pieces of evidence agree (two names, or a name and the birth date) and its
// score reaches kMinNearScore: no proposal is better than a wrong one.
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

#include "base/bigbuffer.h"
#include "load/tables.h"
#include "merge/dates.h"
#include "merge/match.h"

namespace jumelor {

class CodePage;
class TLooseFold;

// How far the loose folding had to go for two names to be equal.
enum class TNameGap : std::uint8_t { Same, Case, Accents, Separators, Ligatures };

// How one of the person's names compares with the account's, closest first.
enum class TNameRel : std::uint8_t { Equal, Contained, OneEdit, Transposed, TwoEdits, Different, Empty };

struct TNameNearness {
  TNameRel Rel = TNameRel::Different;
  TNameGap Gap = TNameGap::Same;  // Equal
  // Contained: +1 the person's name is the longer, -1 the account's. OneEdit: +1 the account's spelling
  // has a letter more, -1 a letter less, 0 one letter differs.
  std::int8_t Side = 0;
  std::uint8_t Word = 0;     // Contained: the word of the longer name where the shorter begins
  std::uint8_t Letters = 0;  // letters of the shorter spelling (at most 255)
  // Whether this name is evidence for the account.
  bool Agrees() const noexcept { return Rel <= TNameRel::TwoEdits; }
  bool operator==(const TNameNearness&) const = default;
};

struct TNearness {
  // The person's first and last names against the account's first and last (its last and first when
  // Swapped).
  TNameNearness First, Last;
  bool Swapped = false;
  bool operator==(const TNearness&) const = default;
};

// The kinds the list names, closest first, each with a fixed ASCII code to filter on.
enum class TNearKind : std::uint8_t {
  Homonym,        // HOMONYME: both names equal by the merge's rule (another account of the same names)
  CaseOfAccents,  // CASSE_ACCENT: both names Equal, the case of accented letters aside
  Accents,        // ACCENT: ... accents aside
  Separators,     // SEPARATEUR: ... blanks, hyphens and apostrophes aside
  Ligatures,      // LIGATURE: ... œ, æ, ß written oe, ae, ss
  Swapped,        // INVERSION: first and last names swapped
  Contained,      // INCLUS: one name Equal, the other Contained
  OneLetter,      // FRAPPE: one name Equal, the other OneEdit
  Transposed,     // LETTRES_INVERSEES: one name Equal, the other Transposed
  TwoLetters,     // DEUX_LETTRES: one name Equal, the other TwoEdits
  BothNames,      // DEUX_NOMS: both names one slip off (OneEdit or Transposed)
  DateAndFirst,   // DATE_PRENOM: the same birth date and first name, the last name different or empty
  DateAndLast,    // DATE_NOM: the same birth date and last name, the first name different or empty
  DateAndNames,   // DATE_PROCHE: the same birth date, and names near in other ways
  LinkedFirst,    // RATTACHE_PRENOM: a guardian's first name near a linked account's, the last different
};
std::string_view NearCode(TNearKind kind) noexcept;

// The kind of a candidate, by its names and birth date.
TNearKind NearKindOf(const TNearness& how, TBirth birth) noexcept;

// What differs, in plain French (UTF-8), the person's names against the account's: "accents différents
// dans le prénom", "deux lettres inversées dans le nom", "même prénom et même date de naissance, nom
// différent"...
std::string NearReason(const TNearness& how, TBirth birth);

// Names beyond this many words or letters take part only as a whole.
inline constexpr std::size_t kNearMaxWords = 8;     // words of the longer name, for Contained
inline constexpr std::size_t kNearMaxLetters = 64;  // letters of a spelling, for the slips

// The letters of folded text (one byte each in an 8-bit code page, a character each in UTF-8) between
// two names: the fewest letters changed, added, removed, or adjacent pairs swapped, that make one the
// other (the optimal string alignment distance). Counted up to `limit`: any more answers limit + 1.
std::size_t NameDistance(const TLooseFold& fold, std::string_view a, std::string_view b, std::size_t limit);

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

// How `account`'s names compare with `person`'s, crossed when that fits better (when no name is Equal
// as they stand and the crossed names agree more).
TNearness CompareNames(const TLooseFold& fold, const TLooseNames& person, const TLooseNames& account);
TNearness CompareNames(const TLooseFold& fold, std::string_view personFirst, std::string_view personLast,
                       std::string_view accountFirst, std::string_view accountLast);

// Whether the search meets an account of these names and birth date (see the top of this file); an
// account of the person's names by the merge's rule only with the person's birth date.
bool IsNearCandidate(const TNearness& how, TBirth birth) noexcept;
// Whether both names are equal by the merge's rule.
bool SameNamesByMerge(const TNearness& how) noexcept;

// --- The evidence, weighed ---------------------------------------------------------------------------

// Scores are in tenths of a bit: 10 more is twice the odds.
inline constexpr int kMinNearScore = 80;

// How common the names and birth dates are among the accounts of the profile.
struct TNearCommonness {
  // Accounts of the profile, and those whose birth date is known; a small ENT counts as this many, so
  // that a name met once in a school is no proof.
  std::uint32_t Accounts = 0, Dated = 0;
  static constexpr std::uint32_t kAtLeast = 4096;
  // How many accounts carry, as their first name, the account's name compared with the person's first
  // name (its first name, its last when crossed); as their last name, the one compared with the person's
  // last name; and its birth date.
  std::uint32_t FirstName = 0, LastName = 0, Birth = 0;
};

// What a student's account's links say of it: one of them is the account of a guardian the export names
// for the person (+1), they are all another family's (-1), or nothing is known (0: no link found, no
// guardian named).
using TFamily = std::int8_t;

// The evidence for one account: each name's agreement (the more for a name few accounts carry; a name
// near but not equal the less, the shorter it is), the birth date, the family its links point to, and
// whether another row took it.
int NearScore(const TNearness& how, TBirth birth, bool taken, const TNearCommonness& common,
              TFamily family = 0) noexcept;

// The pieces of evidence that agree: each name near, the same birth date, the person's family.
int NearAgreements(const TNearness& how, TBirth birth, TFamily family = 0) noexcept;

// Whether a candidate is proposed: two pieces of evidence agree beyond those against it (another birth
// date, another family, an account another row took), a name far off leaves the other equal, and the
// score reaches kMinNearScore.
bool IsNearProposal(const TNearness& how, TBirth birth, TFamily family, bool taken, int score) noexcept;

// --- The search ----------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxNear = 3;    // accounts named for one person
inline constexpr std::size_t kKeptNear = 16;  // candidates kept to choose them from

inline constexpr std::uint32_t kNoAccount = 0xFFFFFFFF;

struct TNearAccount {
  std::uint32_t Row = 0;  // ENT row
  bool Taken = false;
  TNearness How;
  TBirth Birth = TBirth::Unknown;
  TNearKind Kind = TNearKind::CaseOfAccents;
  TFamily Family = 0;
  // The evidence for it (NearScore): once the search is done, with how common its names are.
  std::int32_t Score = 0;
};

// The order of a person's candidates, which ties nowhere: the higher score, accounts no other row took,
// file order.
bool NearBefore(const TNearAccount& a, const TNearAccount& b) noexcept;

// The accounts proposed for one person, best first: View() those to name; Kept() every candidate kept
// (proposals first, then the others, each part in the order of NearBefore).
struct TNearList {
  std::uint8_t Count = 0;     // kept
  std::uint8_t Proposed = 0;  // of them, proposals (at the front)
  std::array<TNearAccount, kKeptNear> Items{};
  // When the first proposal's names (loosely folded) are another proposal's, and the birth dates do not
  // tell the two apart: that other account's ENT row (the first such), else kNoAccount.
  std::uint32_t Twin = kNoAccount;
  // Another proposal nearly as strong as the first (within 2 bits), with other names: the first is then
  // less sure.
  bool CloseSecond = false;
  std::span<const TNearAccount> View() const noexcept {
    return {Items.data(), std::min<std::size_t>(Proposed, kMaxNear)};
  }
  std::span<const TNearAccount> Kept() const noexcept { return {Items.data(), Count}; }
};

// How sure a proposal is, in a French word and why (UTF-8): "forte : même date de naissance, prénom et
// nom proches", "moyenne : ...", "faible : ...". `doubt`: another account is as near (a homonym that
// nothing tells apart, or one nearly as strong); `linked`: a guardian's account linked to the student.
std::string NearCertainty(const TNearness& how, TBirth birth, int score, bool taken, bool doubt, bool linked = false,
                          TFamily family = 0);

struct TPersonNames {
  std::string_view First, Last;
  std::string_view Birth = {};  // the person's birth date as written, if known
  // Only accounts of the person's birth date are proposed (a row the merge matched with an account of
  // another birth date): this account, the merge's, is none of them.
  std::uint32_t SameBirthOnly = kNoAccount;
  // A student's guardians as the export names them, first and last names: whose accounts the true
  // account's links name.
  std::array<std::pair<std::string_view, std::string_view>, Guardians> Family{};
};

// ENT list of the accounts' birth dates, when the ENT file gives them (its field-name file's ninth line).
inline constexpr int kEntBirthList = EntBirth;

// For each person, the candidates among ENT rows `rows` (in file order), at most kKeptNear, scored and
// in the order of NearBefore; the birth dates from ENT list kEntBirthList when the table has it. With
// `links` (the student accounts' links as the merge found them), the accounts each candidate's links name
// are held against the person's Family.
// Time: one pass over `rows`, each account looked up in an index of the persons' names and birth dates
// by a few dozen keys at most; no account is compared with every person, nor a person with every
// account. The pass is shared among `parts` threads (0: the processor's cores, as the number of
// accounts makes worth it); the outcome is the same for any number.
THugeArray<TNearList> FindNearAccounts(std::span<const TPersonNames> persons, const TColumnTable& ent,
                                        std::span<const std::uint32_t> rows,
                                        const std::function<bool(std::uint32_t)>& taken, const TLooseFold& fold,
                                        const TAccountLinks* links = nullptr, std::size_t parts = 0);

// A student and an account whose links are to be held against the student's guardians.
struct TFamilyQuestion {
  const TPersonNames* Person = nullptr;
  std::uint32_t Account = 0;  // ENT row
};
// For each question, what the account's links (as the merge found them, `links`) say of its family
// against the person's.
std::vector<TFamily> FamiliesOf(std::span<const TFamilyQuestion> questions, const TColumnTable& ent,
                                const TAccountLinks& links, const TLooseFold& fold);

// A student's linked account as a proposal for a guardian left without an identifier: the link is
// itself evidence, but only for a guardian whose first name is near the account's (another first name
// with the same last name is another member of the family). Scored as accounts are, without birth dates
// and every name counted as common; nothing when it is no proposal.
struct TLinkedNear {
  TNearness How;
  TNearKind Kind = TNearKind::CaseOfAccents;
  std::int32_t Score = 0;
};
std::optional<TLinkedNear> LinkedNear(const TLooseFold& fold, const TLooseNames& guardian, const TLooseNames& account);

}  // namespace jumelor
