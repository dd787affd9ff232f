// How near two people's names are, and how strongly the names and birth dates say that an account is a
// person's: the comparison of names, the kinds and their words, the scores and how sure they make a
// proposal. The search for candidates is merge/near.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "merge/loosefold.h"
#include "merge/near.h"
#include "text/fields.h"

namespace jumelor {

namespace {

// The characters of folded text, each as one number (its bytes): what the distances count.
void Letters(const TLooseFold& fold, std::string_view s, std::vector<std::uint32_t>& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (fold.StartsChar(s[i]) || out.empty()) out.push_back(b);
    else out.back() = (out.back() << 8) | b;
  }
}

std::size_t LetterCount(const TLooseFold& fold, std::string_view s) {
  if (!fold.Utf8()) return s.size();
  std::size_t n = 0;
  for (const char c : s) n += fold.StartsChar(c);
  return n;
}

// The optimal string alignment distance of two runs of letters, counted up to `limit`.
std::size_t Distance(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  if (n == 0 || m == 0) return std::min(std::max(n, m), limit + 1);
  // Three rows of the table: two before this one, for a swap of two letters. Names are short: their rows
  // sit on the stack, as this runs for most accounts a name meets.
  constexpr std::size_t kOnStack = 80;
  std::array<std::size_t, 3 * kOnStack> stack;
  std::vector<std::size_t> heap;
  std::size_t* cells = stack.data();
  if (m + 1 > kOnStack) {
    heap.resize(3 * (m + 1));
    cells = heap.data();
  }
  std::size_t* before = cells;
  std::size_t* last = cells + (m + 1);
  std::size_t* row = cells + 2 * (m + 1);
  for (std::size_t j = 0; j <= m; ++j) last[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t d = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d = std::min(d, before[j - 2] + 1);
      row[j] = d;
      least = std::min(least, d);
    }
    if (least > limit) return limit + 1;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[m], limit + 1);
}

TNameGap Gap(const TLooseFold& fold, std::string_view a, std::string_view b) {
  if (FoldedEqual(a, b)) return TNameGap::Same;
  for (TLoose level : {TLoose::Case, TLoose::Accents, TLoose::Separators})
    if (fold(a, level) == fold(b, level)) return static_cast<TNameGap>(static_cast<int>(level) + 1);
  return TNameGap::Ligatures;
}

// Whether `shorter` is a run of whole words of `longer`, shorter than all of it: the word where it
// begins (the first such run).
std::optional<std::uint8_t> ContainedRun(std::string_view shorter, std::string_view longer,
                                         const std::vector<std::uint32_t>& words) {
  if (shorter.empty() || shorter.size() >= longer.size() || words.empty() || words.size() + 1 > kNearMaxWords)
    return std::nullopt;
  std::array<std::uint32_t, kNearMaxWords + 1> bounds;
  std::size_t count = 0;
  bounds[count++] = 0;
  for (const std::uint32_t w : words) bounds[count++] = w;
  bounds[count++] = static_cast<std::uint32_t>(longer.size());
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (bounds[j] - bounds[i] == shorter.size() && longer.compare(bounds[i], shorter.size(), shorter) == 0)
        return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// One of the person's names (p, as written `pw`, its word breaks) against one of the account's.
TNameNearness CompareName(const TLooseFold& fold, std::string_view p, std::string_view pw,
                          const std::vector<std::uint32_t>& pWords, std::string_view a, std::string_view aw,
                          const std::vector<std::uint32_t>& aWords) {
  TNameNearness n;
  if (p.empty() || a.empty()) {
    n.Rel = TNameRel::Empty;
    return n;
  }
  const std::size_t pl = LetterCount(fold, p), al = LetterCount(fold, a);
  n.Letters = static_cast<std::uint8_t>(std::min<std::size_t>(std::min(pl, al), 255));
  if (p == a) {
    n.Rel = TNameRel::Equal;
    n.Gap = Gap(fold, pw, aw);
    return n;
  }
  if (const auto w = ContainedRun(a, p, pWords)) {
    n.Rel = TNameRel::Contained;
    n.Side = 1;
    n.Word = *w;
    return n;
  }
  if (const auto w = ContainedRun(p, a, aWords)) {
    n.Rel = TNameRel::Contained;
    n.Side = -1;
    n.Word = *w;
    return n;
  }
  if (pl > kNearMaxLetters || al > kNearMaxLetters || n.Letters < 2) return n;
  thread_local std::vector<std::uint32_t> x, y;
  Letters(fold, p, x);
  Letters(fold, a, y);
  const std::size_t d = Distance(x, y, 2);
  if (d == 1) {
    n.Rel = TNameRel::OneEdit;
    n.Side = y.size() > x.size() ? 1 : y.size() < x.size() ? -1 : 0;
    if (x.size() == y.size()) {
      std::size_t i = 0;
      while (x[i] == y[i]) ++i;
      if (i + 1 < x.size() && x[i] == y[i + 1] && x[i + 1] == y[i]) n.Rel = TNameRel::Transposed;
    }
  } else if (d == 2 && n.Letters >= 5) {
    n.Rel = TNameRel::TwoEdits;
  }
  return n;
}

// How much a name's relation says: the orientation of the names that says more is taken.
int Strength(const TNameNearness& n) noexcept {
  switch (n.Rel) {
    case TNameRel::Equal: return 6;
    case TNameRel::Contained: return 4;
    case TNameRel::OneEdit:
    case TNameRel::Transposed: return 3;
    case TNameRel::TwoEdits: return 2;
    default: return 0;
  }
}

bool Slip(const TNameNearness& n) noexcept { return n.Rel == TNameRel::OneEdit || n.Rel == TNameRel::Transposed; }

// Tenths of a bit of log2(of / among), within [low, high].
int Bits(double of, double among, int low, int high) {
  const int v = static_cast<int>(std::lround(10.0 * std::log2(std::max(of, 1.0) / std::max(among, 1.0))));
  return std::clamp(v, low, high);
}

// What one name says, tenths of a bit; `carriers`: accounts carrying the account's spelling of it.
int NameWeight(const TNameNearness& n, double accounts, double carriers) {
  const int rare = Bits(accounts, carriers, 10, 200);
  const int letters = n.Letters;
  switch (n.Rel) {
    case TNameRel::Equal: {
      static constexpr int kGap[] = {0, 2, 3, 4, 5};
      return rare - kGap[static_cast<int>(n.Gap)];
    }
    // The first word of a double name is the one most often kept alone.
    case TNameRel::Contained: return rare - (n.Word == 0 ? 10 : 25);
    case TNameRel::OneEdit:
    case TNameRel::Transposed: {
      // A slip in a short name leaves another name as often as a misspelt one: "Léo", "Léa".
      static constexpr int kPenalty[] = {90, 90, 90, 70, 50, 40, 30, 25};
      return rare - (letters < 8 ? kPenalty[letters] : 20);
    }
    case TNameRel::TwoEdits: {
      static constexpr int kPenalty[] = {80, 80, 80, 80, 80, 80, 70, 60};
      return rare - (letters < 8 ? kPenalty[letters] : 50);
    }
    case TNameRel::Different: return -40;
    case TNameRel::Empty: return 0;
  }
  return 0;
}

constexpr int kTakenPenalty = 60, kSwappedPenalty = 10, kOtherBirth = -50;
// A link to a guardian the export names is strong evidence (siblings aside, a family is rarely twice in
// one school under one name); links to another family's accounts only, fairly strong against.
constexpr int kOwnFamily = 50, kOtherFamily = -30;


// What differs in one name (the person's against the account's), or nothing when it is the same.
std::string NameDifference(const TNameNearness& n, bool first) {
  const std::string name = first ? "prénom" : "nom";
  switch (n.Rel) {
    case TNameRel::Equal:
      switch (n.Gap) {
        case TNameGap::Case: return "majuscules accentuées différentes dans le " + name;
        case TNameGap::Accents: return "accents différents dans le " + name;
        case TNameGap::Separators: return "espaces, traits d'union ou apostrophes différents dans le " + name;
        case TNameGap::Ligatures: return "œ, æ ou ß écrits autrement dans le " + name;
        case TNameGap::Same: return "";
      }
      return "";
    case TNameRel::Contained:
      return n.Side > 0 ? name + " de l'ENT contenu dans celui de l'export" : name + " de l'export contenu dans celui de l'ENT";
    case TNameRel::OneEdit:
      return n.Side == 0  ? "une lettre différente dans le " + name
             : n.Side > 0 ? "une lettre de plus dans le " + name + " de l'ENT"
                          : "une lettre de moins dans le " + name + " de l'ENT";
    case TNameRel::Transposed: return "deux lettres inversées dans le " + name;
    case TNameRel::TwoEdits: return "deux lettres différentes dans le " + name;
    case TNameRel::Different: return name + " différent";
    case TNameRel::Empty: return name + " absent";
  }
  return "";
}

}  // namespace

std::size_t NameDistance(const TLooseFold& fold, std::string_view a, std::string_view b, std::size_t limit) {
  std::vector<std::uint32_t> x, y;
  Letters(fold, a, x);
  Letters(fold, b, y);
  return Distance(x, y, limit);
}

void TLooseNames::Set(const TLooseFold& fold, std::string_view first, std::string_view last) {
  First = first;
  Last = last;
  FirstWords.clear();
  LastWords.clear();
  const std::size_t room = TLooseFold::FoldRoom(first.size()) + TLooseFold::FoldRoom(last.size());
  if (buffer_.size() < room) buffer_.resize(std::max(room, 2 * buffer_.size()));
  char* const at = buffer_.data();
  const std::size_t n = fold.Fold(at, first, TLoose::Ligatures, &FirstWords);
  char* const second = at + TLooseFold::FoldRoom(first.size());
  FoldedFirst = {at, n};
  FoldedLast = {second, fold.Fold(second, last, TLoose::Ligatures, &LastWords)};
}

TNearness CompareNames(const TLooseFold& fold, const TLooseNames& p, const TLooseNames& a) {
  TNearness straight;
  straight.First = CompareName(fold, p.FoldedFirst, p.First, p.FirstWords, a.FoldedFirst, a.First, a.FirstWords);
  straight.Last = CompareName(fold, p.FoldedLast, p.Last, p.LastWords, a.FoldedLast, a.Last, a.LastWords);
  if (straight.First.Rel == TNameRel::Equal || straight.Last.Rel == TNameRel::Equal) return straight;
  TNearness crossed;
  crossed.Swapped = true;
  crossed.First = CompareName(fold, p.FoldedFirst, p.First, p.FirstWords, a.FoldedLast, a.Last, a.LastWords);
  crossed.Last = CompareName(fold, p.FoldedLast, p.Last, p.LastWords, a.FoldedFirst, a.First, a.FirstWords);
  return Strength(crossed.First) + Strength(crossed.Last) > Strength(straight.First) + Strength(straight.Last)
             ? crossed
             : straight;
}

TNearness CompareNames(const TLooseFold& fold, std::string_view personFirst, std::string_view personLast,
                       std::string_view accountFirst, std::string_view accountLast) {
  TLooseNames p, a;
  p.Set(fold, personFirst, personLast);
  a.Set(fold, accountFirst, accountLast);
  return CompareNames(fold, p, a);
}

bool SameNamesByMerge(const TNearness& how) noexcept {
  return !how.Swapped && how.First.Rel == TNameRel::Equal && how.Last.Rel == TNameRel::Equal &&
         how.First.Gap == TNameGap::Same && how.Last.Gap == TNameGap::Same;
}

bool IsNearCandidate(const TNearness& how, TBirth birth) noexcept {
  if (SameNamesByMerge(how)) return birth == TBirth::Same;
  const auto equal = [](const TNameNearness& n) { return n.Rel == TNameRel::Equal; };
  const auto close = [](const TNameNearness& n) { return n.Rel <= TNameRel::Transposed; };
  if (how.Swapped) {
    if (equal(how.First) && equal(how.Last)) return true;
  } else if ((equal(how.First) && close(how.Last)) || (equal(how.Last) && close(how.First))) {
    return true;
  }
  return birth == TBirth::Same && (how.First.Agrees() || how.Last.Agrees());
}

TNearKind NearKindOf(const TNearness& how, TBirth birth) noexcept {
  const TNameNearness &f = how.First, &l = how.Last;
  if (SameNamesByMerge(how)) return TNearKind::Homonym;
  if (how.Swapped) return TNearKind::Swapped;
  const bool fe = f.Rel == TNameRel::Equal, le = l.Rel == TNameRel::Equal;
  if (fe && le) return static_cast<TNearKind>(static_cast<int>(std::max(f.Gap, l.Gap)));  // Case..Ligatures
  if (fe || le) {
    const TNameNearness& other = fe ? l : f;
    switch (other.Rel) {
      case TNameRel::Contained: return TNearKind::Contained;
      case TNameRel::OneEdit: return TNearKind::OneLetter;
      case TNameRel::Transposed: return TNearKind::Transposed;
      case TNameRel::TwoEdits: return TNearKind::TwoLetters;
      default: break;
    }
  }
  if (Slip(f) && Slip(l)) return TNearKind::BothNames;
  if (birth == TBirth::Same) {
    if (fe) return TNearKind::DateAndFirst;
    if (le) return TNearKind::DateAndLast;
    return TNearKind::DateAndNames;
  }
  return TNearKind::LinkedFirst;
}

std::string_view NearCode(TNearKind kind) noexcept {
  switch (kind) {
    case TNearKind::Homonym: return "HOMONYME";
    case TNearKind::CaseOfAccents: return "CASSE_ACCENT";
    case TNearKind::Accents: return "ACCENT";
    case TNearKind::Separators: return "SEPARATEUR";
    case TNearKind::Ligatures: return "LIGATURE";
    case TNearKind::Swapped: return "INVERSION";
    case TNearKind::Contained: return "INCLUS";
    case TNearKind::OneLetter: return "FRAPPE";
    case TNearKind::Transposed: return "LETTRES_INVERSEES";
    case TNearKind::TwoLetters: return "DEUX_LETTRES";
    case TNearKind::BothNames: return "DEUX_NOMS";
    case TNearKind::DateAndFirst: return "DATE_PRENOM";
    case TNearKind::DateAndLast: return "DATE_NOM";
    case TNearKind::DateAndNames: return "DATE_PROCHE";
    case TNearKind::LinkedFirst: return "RATTACHE_PRENOM";
  }
  return "";
}

std::string NearReason(const TNearness& how, TBirth birth) {
  const TNearKind kind = NearKindOf(how, birth);
  const std::string first = NameDifference(how.First, true), last = NameDifference(how.Last, false);
  const auto joined = [](std::string a, const std::string& b) {
    if (a.empty()) return b;
    return b.empty() ? a : a + " et " + b;
  };
  switch (kind) {
    case TNearKind::Homonym: return "même nom et même prénom";
    case TNearKind::Swapped: {
      const std::string rest = joined(first, last);
      return rest.empty() ? "prénom et nom inversés" : "prénom et nom inversés, " + rest;
    }
    case TNearKind::CaseOfAccents:
    case TNearKind::Accents:
    case TNearKind::Separators:
    case TNearKind::Ligatures:
      // One gap for both names is said once.
      if (how.First.Gap == how.Last.Gap) {
        std::string both = NameDifference(how.First, true);
        return both.substr(0, both.size() - std::string(" prénom").size()) + " prénom et le nom";
      }
      return joined(first, last);
    case TNearKind::BothNames:
      if (how.First.Rel == how.Last.Rel && how.First.Side == how.Last.Side && how.First.Rel == TNameRel::OneEdit &&
          how.First.Side == 0)
        return "une lettre différente dans le prénom et dans le nom";
      return joined(first, last);
    case TNearKind::DateAndFirst:
      return how.Last.Rel == TNameRel::Empty ? "même prénom et même date de naissance, nom absent de l'export"
                                             : "même prénom et même date de naissance, nom différent";
    case TNearKind::DateAndLast:
      return how.First.Rel == TNameRel::Empty ? "même nom et même date de naissance, prénom absent de l'export"
                                              : "même nom et même date de naissance, prénom différent";
    case TNearKind::DateAndNames: return "même date de naissance, " + joined(first, last);
    case TNearKind::LinkedFirst:
      return how.First.Rel == TNameRel::Equal && how.First.Gap == TNameGap::Same ? "même prénom, " + last
                                                                                  : joined(first, last);
    default: return joined(first, last);
  }
}

int NearAgreements(const TNearness& how, TBirth birth, TFamily family) noexcept {
  return how.First.Agrees() + how.Last.Agrees() + (birth == TBirth::Same) + (family > 0);
}

bool IsNearProposal(const TNearness& how, TBirth birth, TFamily family, bool taken, int score) noexcept {
  // Each piece of evidence against takes one for back: another birth date, another family's links, an
  // account another row holds.
  const int against = (birth == TBirth::Differs) + (family < 0) + taken;
  if (NearAgreements(how, birth, family) - against < 2 || score < kMinNearScore) return false;
  // A name far off or missing: the other must be the same name, not merely near.
  const auto off = [](const TNameNearness& n) { return !n.Agrees(); };
  if (off(how.First)) return how.Last.Rel == TNameRel::Equal;
  if (off(how.Last)) return how.First.Rel == TNameRel::Equal;
  return true;
}

int NearScore(const TNearness& how, TBirth birth, bool taken, const TNearCommonness& c, TFamily family) noexcept {
  const double accounts = std::max(c.Accounts, TNearCommonness::kAtLeast);
  int score = NameWeight(how.First, accounts, c.FirstName) + NameWeight(how.Last, accounts, c.LastName);
  if (birth == TBirth::Same) score += Bits(std::max(c.Dated, TNearCommonness::kAtLeast), c.Birth, 30, 140);
  if (birth == TBirth::Differs) score += kOtherBirth;
  if (taken) score -= kTakenPenalty;
  if (how.Swapped) score -= kSwappedPenalty;
  if (family > 0) score += kOwnFamily;
  if (family < 0) score += kOtherFamily;
  return score;
}

bool NearBefore(const TNearAccount& a, const TNearAccount& b) noexcept {
  if (a.Score != b.Score) return a.Score > b.Score;
  if (a.Taken != b.Taken) return !a.Taken;
  return a.Row < b.Row;
}

std::string NearCertainty(const TNearness& how, TBirth birth, int score, bool taken, bool doubt, bool linked,
                          TFamily family) {
  std::vector<std::string> why;
  const bool f = how.First.Agrees(), l = how.Last.Agrees();
  const bool fe = how.First.Rel == TNameRel::Equal, le = how.Last.Rel == TNameRel::Equal;
  if (f && l) why.push_back(SameNamesByMerge(how) ? "même nom et même prénom" : "prénom et nom proches");
  else if (f) why.push_back(fe ? "seul le prénom concorde" : "seul le prénom est proche");
  else if (l) why.push_back(le ? "seul le nom concorde" : "seul le nom est proche");
  if (birth == TBirth::Same) why.push_back("même date de naissance");
  if (birth == TBirth::Differs) why.push_back("date de naissance différente");
  if (family > 0) why.push_back("rattaché à un responsable de l'élève");
  if (family < 0) why.push_back("rattaché aux comptes d'autres responsables");
  if (linked) why.push_back("compte rattaché à l'élève");
  if (taken) why.push_back("compte déjà pris par une autre ligne");
  if (doubt) why.push_back("un autre compte est aussi proche");
  const char* word = "faible";
  // Strong needs both names near, and the birth date or a score that names alone reach when rare.
  if (!taken && !doubt && birth != TBirth::Differs && family >= 0) {
    if (f && l && (birth == TBirth::Same || family > 0 || score >= 200)) word = "forte";
    else if (score >= 130) word = "moyenne";
  }
  std::string out = std::string(word) + " : ";
  for (std::size_t i = 0; i < why.size(); ++i) out += (i ? ", " : "") + why[i];
  return out;
}

std::optional<TLinkedNear> LinkedNear(const TLooseFold& fold, const TLooseNames& guardian, const TLooseNames& account) {
  // Most guardians left without an account are near none of the student's other accounts: a first name
  // that does not agree, with names that are not the account's swapped, says so before the rest is
  // compared.
  const bool swappedWhole = !guardian.FoldedFirst.empty() && !guardian.FoldedLast.empty() &&
                            guardian.FoldedFirst == account.FoldedLast && guardian.FoldedLast == account.FoldedFirst;
  if (!swappedWhole && !CompareName(fold, guardian.FoldedFirst, guardian.First, guardian.FirstWords,
                                    account.FoldedFirst, account.First, account.FirstWords)
                            .Agrees())
    return std::nullopt;
  const TNearness how = CompareNames(fold, guardian, account);
  // Names taken as common as they come; the link stands for the rest of the evidence.
  const TNearCommonness common{1 << 20, 0, 1 << 10, 1 << 10, 0};
  if (how.Swapped ? !(how.First.Rel == TNameRel::Equal && how.Last.Rel == TNameRel::Equal) : !how.First.Agrees())
    return std::nullopt;
  TLinkedNear near{how, NearKindOf(how, TBirth::Unknown), NearScore(how, TBirth::Unknown, false, common)};
  return near;
}

}  // namespace jumelor
