#include "merge/near.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "text/fields.h"
#include "text/loosefold.h"

namespace jumelor {

namespace {

constexpr int EntFirst = 3, EntLast = 4;

// --- Letters of folded text --------------------------------------------------------------------------

// Offsets where the characters of folded text start, and its end.
void CharStarts(const TLooseFold& fold, std::string_view s, std::vector<std::uint32_t>& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i)
    if (fold.StartsChar(s[i])) out.push_back(static_cast<std::uint32_t>(i));
  if (out.empty() || out.front() != 0) out.insert(out.begin(), 0);  // text starting inside a character
  out.push_back(static_cast<std::uint32_t>(s.size()));
}

bool LetterCountFits(std::size_t n) { return n >= kNearMinLetters && n <= kNearMaxLetters; }

// Whether b is a with one letter replaced (0), added (+1) or removed (-1); nothing otherwise.
std::optional<std::int8_t> OneEdit(const TLooseFold& fold, std::string_view a, std::string_view b) {
  std::vector<std::uint32_t> sa, sb;
  CharStarts(fold, a, sa);
  CharStarts(fold, b, sb);
  const std::size_t na = sa.size() - 1, nb = sb.size() - 1;
  if (!LetterCountFits(na) || !LetterCountFits(nb)) return std::nullopt;
  const auto ch = [](std::string_view s, const std::vector<std::uint32_t>& st, std::size_t i) {
    return s.substr(st[i], st[i + 1] - st[i]);
  };
  // Common letters from the front, then from the back: what lies between is the edit.
  std::size_t front = 0;
  while (front < na && front < nb && ch(a, sa, front) == ch(b, sb, front)) ++front;
  std::size_t back = 0;
  while (back < na - front && back < nb - front && ch(a, sa, na - 1 - back) == ch(b, sb, nb - 1 - back)) ++back;
  const std::size_t restA = na - front - back, restB = nb - front - back;
  if (restA == 1 && restB == 1) return std::int8_t{0};
  if (restA == 0 && restB == 1) return std::int8_t{1};
  if (restA == 1 && restB == 0) return std::int8_t{-1};
  return std::nullopt;
}

// Whether `shorter` is a run of whole words of `longer`, shorter than all of it.
bool ContainedRun(std::string_view shorter, std::string_view longer, const std::vector<std::uint32_t>& words) {
  if (shorter.empty() || shorter.size() >= longer.size() || words.empty() || words.size() + 1 > kNearMaxWords)
    return false;
  std::vector<std::uint32_t> bounds;
  bounds.push_back(0);
  bounds.insert(bounds.end(), words.begin(), words.end());
  bounds.push_back(static_cast<std::uint32_t>(longer.size()));
  for (std::size_t i = 0; i < bounds.size(); ++i)
    for (std::size_t j = i + 1; j < bounds.size(); ++j)
      if (bounds[j] - bounds[i] == shorter.size() && longer.compare(bounds[i], shorter.size(), shorter) == 0) return true;
  return false;
}

// Contained, either way round: +1 the person's is longer, -1 the account's.
std::optional<std::int8_t> Contained(std::string_view person, const std::vector<std::uint32_t>& personWords,
                                     std::string_view account, const std::vector<std::uint32_t>& accountWords) {
  if (ContainedRun(account, person, personWords)) return std::int8_t{1};
  if (ContainedRun(person, account, accountWords)) return std::int8_t{-1};
  return std::nullopt;
}

TNameGap Gap(const TLooseFold& fold, std::string_view a, std::string_view b) {
  if (FoldedEqual(a, b)) return TNameGap::Same;
  for (TLoose level : {TLoose::Case, TLoose::Accents, TLoose::Separators})
    if (fold(a, level) == fold(b, level)) return static_cast<TNameGap>(static_cast<int>(level) + 1);
  return TNameGap::Ligatures;
}

// --- Hashing -----------------------------------------------------------------------------------------

// Names and the pieces of names the index needs (a name with one letter deleted, a run of its words)
// hash alike whichever way they were cut out: a polynomial hash whose prefixes give every piece at
// once. Equal pieces always give equal keys; unequal ones rarely, and every hit is checked.
constexpr std::uint64_t kBase = 0x100000001B3ULL;

std::uint64_t Mix(std::uint64_t h, std::uint64_t w) noexcept { return (std::rotl(h, 5) ^ w) * 0x9E3779B97F4A7C15ULL; }

std::uint64_t Finish(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

class THashedName {
public:
  // Powers of the base, shared by every name.
  static void Grow(std::vector<std::uint64_t>& pow, std::size_t n) {
    if (pow.empty()) pow.push_back(1);
    while (pow.size() <= n) pow.push_back(pow.back() * kBase);
  }

  void Set(std::string_view s, std::vector<std::uint64_t>& pow) {
    text_ = s;
    prefix_.resize(s.size() + 1);
    prefix_[0] = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      prefix_[i + 1] = prefix_[i] * kBase + static_cast<unsigned char>(s[i]) + 1;
    Grow(pow, s.size());
    pow_ = &pow;
  }

  struct Piece {
    std::uint64_t Hash;
    std::size_t Length;
  };
  Piece Whole() const noexcept { return {prefix_.back(), text_.size()}; }
  // Bytes [from, to).
  Piece Run(std::size_t from, std::size_t to) const noexcept {
    return {prefix_[to] - prefix_[from] * (*pow_)[to - from], to - from};
  }
  // Every byte but [from, to).
  Piece Without(std::size_t from, std::size_t to) const noexcept {
    const std::size_t n = text_.size();
    const std::uint64_t tail = prefix_[n] - prefix_[to] * (*pow_)[n - to];
    return {prefix_[from] * (*pow_)[n - to] + tail, n - (to - from)};
  }

private:
  std::string_view text_;
  std::vector<std::uint64_t> prefix_;
  const std::vector<std::uint64_t>* pow_ = nullptr;
};

std::uint64_t PairKey(THashedName::Piece first, THashedName::Piece last) noexcept {
  return Finish(Mix(Mix(Mix(0, first.Hash), first.Length) ^ last.Hash, last.Length));
}

// Every key of a name pair, as the index registers them (`person`) or looks them up (an account).
template <class Emit>
void Keys(const TLooseFold& fold, const TLooseNames& n, const THashedName& first, const THashedName& last,
          bool person, std::vector<std::uint32_t>& starts, Emit emit) {
  const auto f = first.Whole(), l = last.Whole();
  emit(PairKey(f, l));
  if (!person) emit(PairKey(l, f));
  // Runs of words: a person's name longer than the account's finds it under its runs, an account's
  // longer than the person's looks up its runs.
  const auto runs = [&](const std::vector<std::uint32_t>& words, std::size_t size, auto key) {
    if (words.empty() || words.size() + 1 > kNearMaxWords) return;
    const std::size_t count = words.size() + 2;
    const auto bound = [&](std::size_t i) -> std::size_t { return i == 0 ? 0 : i == count - 1 ? size : words[i - 1]; };
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t j = i + 1; j < count; ++j)
        if (i != 0 || j != count - 1) key(bound(i), bound(j));
  };
  runs(n.LastWords, n.FoldedLast.size(), [&](std::size_t a, std::size_t b) { emit(PairKey(f, last.Run(a, b))); });
  runs(n.FirstWords, n.FoldedFirst.size(), [&](std::size_t a, std::size_t b) { emit(PairKey(first.Run(a, b), l)); });
  // One letter deleted: a person's spelling and an account's meet there when one letter differs, or
  // meet the other's whole spelling when one has a letter more.
  CharStarts(fold, n.FoldedLast, starts);
  if (LetterCountFits(starts.size() - 1))
    for (std::size_t c = 0; c + 1 < starts.size(); ++c) emit(PairKey(f, last.Without(starts[c], starts[c + 1])));
  CharStarts(fold, n.FoldedFirst, starts);
  if (LetterCountFits(starts.size() - 1))
    for (std::size_t c = 0; c + 1 < starts.size(); ++c) emit(PairKey(first.Without(starts[c], starts[c + 1]), l));
}

// Persons by key: an open-addressing table that keeps every person under every key, behind a bit
// filter small enough to stay in the processor's cache, which turns away most lookups of an account
// whose names are near nobody's.
class TPersonIndex {
public:
  explicit TPersonIndex(std::size_t keys) {
    std::size_t cap = 16;
    while (cap < keys * 2) cap *= 2;
    slots_.assign(cap, Slot{0, kEmpty});
    mask_ = cap - 1;
    std::size_t bits = 1 << 16;
    while (bits < keys * 16) bits *= 2;
    filter_.assign(bits / 64, 0);
    filterMask_ = bits - 1;
  }

  void Add(std::uint64_t key, std::uint32_t person) {
    filter_[(key & filterMask_) >> 6] |= std::uint64_t{1} << (key & 63);
    for (std::size_t i = (key >> 32) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i].person == kEmpty) {
        slots_[i] = Slot{static_cast<std::uint32_t>(key), person};
        return;
      }
      if (slots_[i].tag == static_cast<std::uint32_t>(key) && slots_[i].person == person) return;
    }
  }

  template <class Hit>
  void Find(std::uint64_t key, Hit hit) const {
    if ((filter_[(key & filterMask_) >> 6] & (std::uint64_t{1} << (key & 63))) == 0) return;
    for (std::size_t i = (key >> 32) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.person == kEmpty) return;
      if (s.tag == static_cast<std::uint32_t>(key)) hit(s.person);
    }
  }

private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::uint32_t tag;
    std::uint32_t person;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::uint64_t> filter_;
  std::size_t filterMask_ = 0;
};

bool Before(const TNearAccount& a, const TNearAccount& b) {
  if (a.How.Kind != b.How.Kind) return a.How.Kind < b.How.Kind;
  if (a.Taken != b.Taken) return !a.Taken;
  return a.Row < b.Row;
}

void Offer(TNearList& list, const TNearAccount& candidate) {
  for (std::size_t i = 0; i < list.Count; ++i)
    if (list.Items[i].Row == candidate.Row) return;
  std::size_t at = list.Count;
  while (at > 0 && Before(candidate, list.Items[at - 1])) --at;
  if (at >= kMaxNear) return;
  const std::size_t last = std::min<std::size_t>(list.Count, kMaxNear - 1);
  for (std::size_t i = last; i > at; --i) list.Items[i] = list.Items[i - 1];
  list.Items[at] = candidate;
  if (list.Count < kMaxNear) ++list.Count;
}

}  // namespace

std::string_view NearCode(TNearKind kind) noexcept {
  switch (kind) {
    case TNearKind::CaseOfAccents: return "CASSE_ACCENT";
    case TNearKind::Accents: return "ACCENT";
    case TNearKind::Separators: return "SEPARATEUR";
    case TNearKind::Ligatures: return "LIGATURE";
    case TNearKind::Swapped: return "INVERSION";
    case TNearKind::Contained: return "INCLUS";
    case TNearKind::OneLetter: return "FRAPPE";
  }
  return "";
}

std::string NearReason(const TNearness& how) {
  const auto gap = [](TNameGap g) -> std::string {
    switch (g) {
      case TNameGap::Case: return "casse des lettres accentuées différente";
      case TNameGap::Accents: return "accents différents";
      case TNameGap::Separators: return "blancs, traits d'union ou apostrophes différents";
      case TNameGap::Ligatures: return "ligatures œ, æ ou ß écrites autrement";
      case TNameGap::Same: break;
    }
    return "";
  };
  const std::string name = how.OnFirst ? "prénom" : "nom";
  switch (how.Kind) {
    case TNearKind::Swapped: return "prénom et nom inversés";
    case TNearKind::Contained:
      return how.Side > 0 ? name + " de l'ENT contenu dans celui de l'export"
                          : name + " de l'export contenu dans celui de l'ENT";
    case TNearKind::OneLetter:
      return how.Side == 0  ? "une lettre diffère dans le " + name
             : how.Side > 0 ? "une lettre de plus dans le " + name + " de l'ENT"
                            : "une lettre de moins dans le " + name + " de l'ENT";
    default: break;
  }
  if (how.First == how.Last) return gap(how.First) + " dans le prénom et le nom";
  std::string out;
  if (how.First != TNameGap::Same) out = gap(how.First) + " dans le prénom";
  if (how.Last != TNameGap::Same) out += (out.empty() ? "" : " ; ") + gap(how.Last) + " dans le nom";
  return out;
}

void TLooseNames::Set(const TLooseFold& fold, std::string_view first, std::string_view last) {
  First = first;
  Last = last;
  FoldedFirst.clear();
  FoldedLast.clear();
  FirstWords.clear();
  LastWords.clear();
  fold.Append(FoldedFirst, first, TLoose::Ligatures, &FirstWords);
  fold.Append(FoldedLast, last, TLoose::Ligatures, &LastWords);
}

std::optional<TNearness> CompareNames(const TLooseFold& fold, const TLooseNames& p, const TLooseNames& a) {
  const bool firstEq = p.FoldedFirst == a.FoldedFirst, lastEq = p.FoldedLast == a.FoldedLast;
  TNearness how;
  if (firstEq && lastEq) {
    how.First = Gap(fold, p.First, a.First);
    how.Last = Gap(fold, p.Last, a.Last);
    const TNameGap far = std::max(how.First, how.Last);
    if (far == TNameGap::Same) return std::nullopt;
    how.Kind = static_cast<TNearKind>(static_cast<int>(far) - 1);
    return how;
  }
  if (p.FoldedFirst == a.FoldedLast && p.FoldedLast == a.FoldedFirst) {
    how.Kind = TNearKind::Swapped;
    return how;
  }
  if (firstEq || lastEq) {
    how.OnFirst = lastEq;
    const std::string& pn = lastEq ? p.FoldedFirst : p.FoldedLast;
    const std::string& an = lastEq ? a.FoldedFirst : a.FoldedLast;
    if (const auto side = Contained(pn, lastEq ? p.FirstWords : p.LastWords, an, lastEq ? a.FirstWords : a.LastWords)) {
      how.Kind = TNearKind::Contained;
      how.Side = *side;
      return how;
    }
    if (const auto side = OneEdit(fold, pn, an)) {
      how.Kind = TNearKind::OneLetter;
      how.Side = *side;
      return how;
    }
  }
  return std::nullopt;
}

std::optional<TNearness> CompareNames(const TLooseFold& fold, std::string_view personFirst, std::string_view personLast,
                                      std::string_view accountFirst, std::string_view accountLast) {
  TLooseNames p, a;
  p.Set(fold, personFirst, personLast);
  a.Set(fold, accountFirst, accountLast);
  return CompareNames(fold, p, a);
}

std::vector<TNearList> FindNearAccounts(std::span<const TPersonNames> persons, const TColumnTable& ent,
                                        std::span<const std::uint32_t> rows,
                                        const std::function<bool(std::uint32_t)>& taken, const TLooseFold& fold) {
  std::vector<TNearList> out(persons.size());
  if (persons.empty() || rows.empty()) return out;

  // The persons, few beside the accounts, make the index; the accounts then pass by it once.
  std::vector<std::uint64_t> pow;
  std::vector<std::uint32_t> starts;
  THashedName first, last;
  std::vector<TLooseNames> folded(persons.size());
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
  for (std::size_t i = 0; i < persons.size(); ++i) {
    TLooseNames& n = folded[i];
    n.Set(fold, persons[i].First, persons[i].Last);
    first.Set(n.FoldedFirst, pow);
    last.Set(n.FoldedLast, pow);
    Keys(fold, n, first, last, true, starts, [&](std::uint64_t k) { keys.emplace_back(k, static_cast<std::uint32_t>(i)); });
  }
  TPersonIndex index(keys.size());
  for (const auto& [k, i] : keys) index.Add(k, i);
  keys = {};

  const TEntries entFirst = ent[EntFirst].Entries(), entLast = ent[EntLast].Entries();
  TLooseNames account;
  constexpr std::size_t kAhead = 16;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r + kAhead < rows.size()) {
      __builtin_prefetch(entFirst[rows[r + kAhead]].data());
      __builtin_prefetch(entLast[rows[r + kAhead]].data());
    }
    const std::uint32_t row = rows[r];
    account.Set(fold, entFirst[row], entLast[row]);
    first.Set(account.FoldedFirst, pow);
    last.Set(account.FoldedLast, pow);
    Keys(fold, account, first, last, false, starts, [&](std::uint64_t k) {
      index.Find(k, [&](std::uint32_t person) {
        const auto how = CompareNames(fold, folded[person], account);
        if (how) Offer(out[person], TNearAccount{row, taken(row), *how});
      });
    });
  }
  return out;
}

}  // namespace jumelor
