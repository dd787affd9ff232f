#include "merge/near.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/parallel.h"
#include "load/columns.h"
#include "text/fields.h"
#include "merge/loosefold.h"
#include "merge/nearlist.h"
#include "base/parallel.h"

namespace jumelor {

namespace {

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

std::size_t Letters(const TLooseFold& fold, std::string_view s) {
  if (!fold.Utf8()) return s.size();
  std::size_t n = 0;
  for (const char c : s)
    if (fold.StartsChar(c)) ++n;
  return n;
}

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

// Whether `shorter` is a run of whole words of `longer`, shorter than all of it: the word where it
// begins (the first such run).
std::optional<std::uint8_t> ContainedRun(std::string_view shorter, std::string_view longer,
                                         const std::vector<std::uint32_t>& words) {
  if (shorter.empty() || shorter.size() >= longer.size() || words.empty() || words.size() + 1 > kNearMaxWords)
    return std::nullopt;
  std::vector<std::uint32_t> bounds;
  bounds.push_back(0);
  bounds.insert(bounds.end(), words.begin(), words.end());
  bounds.push_back(static_cast<std::uint32_t>(longer.size()));
  for (std::size_t i = 0; i < bounds.size(); ++i)
    for (std::size_t j = i + 1; j < bounds.size(); ++j)
      if (bounds[j] - bounds[i] == shorter.size() && longer.compare(bounds[i], shorter.size(), shorter) == 0)
        return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// Contained, either way round: +1 the person's is longer, -1 the account's; and the word where the
// shorter begins.
std::optional<std::pair<std::int8_t, std::uint8_t>> Contained(std::string_view person,
                                                              const std::vector<std::uint32_t>& personWords,
                                                              std::string_view account,
                                                              const std::vector<std::uint32_t>& accountWords) {
  if (const auto w = ContainedRun(account, person, personWords)) return std::pair{std::int8_t{1}, *w};
  if (const auto w = ContainedRun(person, account, accountWords)) return std::pair{std::int8_t{-1}, *w};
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

class THashedName {
public:
  // Powers of the base, shared by every name.
  static void Grow(std::vector<std::uint64_t>& pow, std::size_t n) {
    if (pow.empty()) pow.push_back(1);
    while (pow.size() <= n) pow.push_back(pow.back() * kBase);
  }

  // The whole name's hash at once; the prefixes the pieces need only when a piece is asked for.
  void Set(std::string_view s, std::vector<std::uint64_t>& pow) {
    text_ = s;
    pow_ = &pow;
    prepared_ = false;
    std::uint64_t h = 0;
    for (const char c : s) h = h * kBase + static_cast<unsigned char>(c) + 1;
    whole_ = h;
  }

  struct Piece {
    std::uint64_t Hash;
    std::size_t Length;
  };
  Piece Whole() const noexcept { return {whole_, text_.size()}; }
  // Bytes [from, to).
  Piece Run(std::size_t from, std::size_t to) {
    Prepare();
    return {prefix_[to] - prefix_[from] * (*pow_)[to - from], to - from};
  }
  // Every byte but [from, to).
  Piece Without(std::size_t from, std::size_t to) {
    Prepare();
    const std::size_t n = text_.size();
    const std::uint64_t tail = prefix_[n] - prefix_[to] * (*pow_)[n - to];
    return {prefix_[from] * (*pow_)[n - to] + tail, n - (to - from)};
  }

private:
  void Prepare() {
    if (prepared_) return;
    prepared_ = true;
    prefix_.resize(text_.size() + 1);
    prefix_[0] = 0;
    for (std::size_t i = 0; i < text_.size(); ++i)
      prefix_[i + 1] = prefix_[i] * kBase + static_cast<unsigned char>(text_[i]) + 1;
    Grow(*pow_, text_.size());
  }

  std::string_view text_;
  std::uint64_t whole_ = 0;
  bool prepared_ = false;
  std::vector<std::uint64_t> prefix_;
  std::vector<std::uint64_t>* pow_ = nullptr;
};

// Keys of a whole pair of names, and of a pair whose person's name is cut to a run of its words. The
// two never meet, so a run of a person's words never meets a run of an account's.
enum class TDomain : std::uint64_t { Whole = 1, Run = 2 };

std::uint64_t PairKey(TDomain d, THashedName::Piece first, THashedName::Piece last) noexcept {
  std::uint64_t h = (first.Hash + (first.Length << 48) + static_cast<std::uint64_t>(d)) * 0x9E3779B97F4A7C15ULL;
  h = (std::rotl(h, 31) ^ (last.Hash + (last.Length << 48))) * 0xFF51AFD7ED558CCDULL;
  return h ^ (h >> 29);
}

// The key of one name, or one piece of a name.
std::uint64_t NameKey(THashedName::Piece name) noexcept {
  const std::uint64_t h = (name.Hash + (name.Length << 48)) * 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 31);
}

// Calls key(from, to) for every run of whole words of a name shorter than the name.
template <class Key>
void EachRun(const std::vector<std::uint32_t>& words, std::size_t size, Key key) {
  if (words.empty() || words.size() + 1 > kNearMaxWords) return;
  const std::size_t count = words.size() + 2;
  const auto bound = [&](std::size_t i) -> std::size_t { return i == 0 ? 0 : i == count - 1 ? size : words[i - 1]; };
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (i != 0 || j != count - 1) key(bound(i), bound(j));
}

// Calls key(piece) for a name with a fitting number of letters, whole and with each letter deleted
// in turn: two spellings meet there when a letter differs (the same letter deleted from both), or when
// one has a letter more (deleted from it, the other whole). Answers whether the name fits.
template <class Key>
bool EachDeletion(const TLooseFold& fold, std::string_view name, THashedName& hashed,
                  std::vector<std::uint32_t>& starts, Key key) {
  CharStarts(fold, name, starts);
  if (!LetterCountFits(starts.size() - 1)) return false;
  key(hashed.Whole());
  for (std::size_t c = 0; c + 1 < starts.size(); ++c) key(hashed.Without(starts[c], starts[c + 1]));
  return true;
}

// A set of keys as bits, three of one word per key and eight bits per key: a few percent of false
// answers, small enough to stay in the processor's cache.
class TFilter {
public:
  TFilter() = default;
  explicit TFilter(std::size_t keys) : words_(std::max<std::size_t>(64, keys / 8 + 1), 0) {}
  void Add(std::uint64_t key) noexcept { words_[Word(key)] |= Bits(key); }
  bool MayHold(std::uint64_t key) const noexcept {
    const std::uint64_t b = Bits(key);
    return (words_[Word(key)] & b) == b;
  }

private:
  // The upper half of the key picks the word (multiplied down to the count, so any count will do),
  // the lower bits the bits.
  std::size_t Word(std::uint64_t key) const noexcept {
    return static_cast<std::size_t>(((key >> 32) * words_.size()) >> 32);
  }
  static std::uint64_t Bits(std::uint64_t key) noexcept {
    return (std::uint64_t{1} << (key & 63)) | (std::uint64_t{1} << ((key >> 6) & 63)) |
           (std::uint64_t{1} << ((key >> 12) & 63));
  }
  std::vector<std::uint64_t> words_;
};

constexpr std::uint32_t kNoPerson = std::numeric_limits<std::uint32_t>::max();

// Persons under keys, several per key: open addressing over slots of (32 bits of the key, person).
struct TSlot {
  std::uint32_t Tag = 0;
  std::uint32_t Person = kNoPerson;
};

std::size_t SlotStart(std::uint64_t key, std::size_t mask) noexcept { return static_cast<std::size_t>(std::rotl(key, 24)) & mask; }

void PutSlot(std::span<TSlot> slots, std::uint64_t key, std::uint32_t person) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = SlotStart(key, mask);; i = (i + 1) & mask) {
    TSlot& s = slots[i];
    if (s.Person == kNoPerson) {
      s = TSlot{static_cast<std::uint32_t>(key), person};
      return;
    }
    if (s.Tag == static_cast<std::uint32_t>(key) && s.Person == person) return;
  }
}

template <class Hit>
void FindSlots(std::span<const TSlot> slots, std::uint64_t key, Hit hit) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = SlotStart(key, mask);; i = (i + 1) & mask) {
    const TSlot& s = slots[i];
    if (s.Person == kNoPerson) return;
    if (s.Tag == static_cast<std::uint32_t>(key)) hit(s.Person);
  }
}

std::size_t SlotsFor(std::size_t keys) {
  std::size_t n = 8;
  while (n < 2 * keys) n *= 2;
  return n;
}

// Persons by whole pairs of names and by runs of words, behind a filter that turns away the lookups
// of most accounts, whose names are near nobody's.
class TPairIndex {
public:
  explicit TPairIndex(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys)
      : slots_(SlotsFor(keys.size())), filter_(keys.size()) {
    for (const auto& [k, person] : keys) {
      filter_.Add(k);
      PutSlot(slots_, k, person);
    }
  }
  template <class Hit>
  void Find(std::uint64_t key, Hit hit) const {
    if (filter_.MayHold(key)) FindSlots(std::span<const TSlot>(slots_), key, hit);
  }

private:
  std::vector<TSlot> slots_;
  TFilter filter_;
};

// Persons grouped by one of their names, each group with a small table of its persons' other names,
// whole and with a letter deleted: an account looks up its group by the same name, then its own other
// name's dozen keys in that one group, first in a filter of the group's own (sixteen bits a key, a
// word or two for most groups), which turns most of them away without leaving the cache.
class TNameGroups {
public:
  struct TKey {
    std::uint64_t Name;  // the name the group is of
    std::uint64_t Key;   // a piece of the other name
    std::uint32_t Person;
  };

  explicit TNameGroups(const std::vector<TKey>& keys) {
    // Groups numbered as their names come, then their keys side by side.
    std::unordered_map<std::uint64_t, std::uint32_t> number;
    std::vector<std::uint32_t> groupOf(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // A person's keys come together, all in one group.
      if (k > 0 && keys[k].Name == keys[k - 1].Name) {
        groupOf[k] = groupOf[k - 1];
      } else {
        const auto [it, added] = number.try_emplace(keys[k].Name, static_cast<std::uint32_t>(groups_.size()));
        if (added) groups_.push_back(TGroup{keys[k].Name});
        groupOf[k] = it->second;
      }
      ++groups_[groupOf[k]].Keys;
    }
    for (TGroup& g : groups_) {
      g.Offset = static_cast<std::uint32_t>(slots_.size());
      g.Size = static_cast<std::uint32_t>(SlotsFor(g.Keys));
      slots_.resize(slots_.size() + g.Size);
      g.FilterAt = static_cast<std::uint32_t>(filters_.size());
      g.FilterWords = static_cast<std::uint32_t>((g.Keys + 3) / 4);
      filters_.resize(filters_.size() + g.FilterWords, 0);
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const TGroup& g = groups_[groupOf[k]];
      PutSlot(std::span<TSlot>(slots_.data() + g.Offset, g.Size), keys[k].Key, keys[k].Person);
      filters_[g.FilterAt + FilterWord(g, keys[k].Key)] |= FilterBits(keys[k].Key);
    }
    directory_.assign(SlotsFor(groups_.size()), TSlot{});
    names_ = TFilter(groups_.size());
    const std::size_t mask = directory_.size() - 1;
    for (std::uint32_t n = 0; n < groups_.size(); ++n) {
      names_.Add(groups_[n].Name);
      std::size_t i = SlotStart(groups_[n].Name, mask);
      while (directory_[i].Person != kNoPerson) i = (i + 1) & mask;
      directory_[i] = TSlot{static_cast<std::uint32_t>(groups_[n].Name), n};
    }
  }

  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  // The number of the group of a name, or kNone; numbers run below Count().
  std::uint32_t Find(std::uint64_t name) const {
    if (groups_.empty() || !names_.MayHold(name)) return kNone;
    const std::size_t mask = directory_.size() - 1;
    for (std::size_t i = SlotStart(name, mask);; i = (i + 1) & mask) {
      const TSlot& d = directory_[i];
      if (d.Person == kNoPerson) return kNone;
      if (d.Tag == static_cast<std::uint32_t>(name) && groups_[d.Person].Name == name) return d.Person;
    }
  }
  std::size_t Count() const noexcept { return groups_.size(); }

  // Calls hit(person) for every person of group `group` under `key`.
  template <class Hit>
  void Find(std::uint32_t group, std::uint64_t key, Hit hit) const {
    const TGroup& g = groups_[group];
    const std::uint64_t bits = FilterBits(key);
    if ((filters_[g.FilterAt + FilterWord(g, key)] & bits) != bits) return;
    FindSlots(std::span<const TSlot>(slots_.data() + g.Offset, g.Size), key, hit);
  }

private:
  struct TGroup {
    std::uint64_t Name = 0;
    std::uint32_t Keys = 0, Offset = 0, Size = 0, FilterAt = 0, FilterWords = 0;
  };
  static std::size_t FilterWord(const TGroup& g, std::uint64_t key) noexcept {
    return static_cast<std::size_t>(((key >> 32) * g.FilterWords) >> 32);
  }
  static std::uint64_t FilterBits(std::uint64_t key) noexcept {
    return (std::uint64_t{1} << (key & 63)) | (std::uint64_t{1} << ((key >> 6) & 63));
  }

  std::vector<TGroup> groups_;
  std::vector<TSlot> directory_;  // group numbers by name, with 32 bits of the name beside each
  TFilter names_;
  std::vector<TSlot> slots_;
  std::vector<std::uint64_t> filters_;
};

void Offer(TNearList& list, const TNearAccount& candidate) {
  for (std::size_t i = 0; i < list.Count; ++i)
    if (list.Items[i].Row == candidate.Row) return;
  std::size_t at = list.Count;
  while (at > 0 && NearBefore(candidate, list.Items[at - 1])) --at;
  if (at >= kKeptNear) return;
  const std::size_t last = std::min<std::size_t>(list.Count, kKeptNear - 1);
  for (std::size_t i = last; i > at; --i) list.Items[i] = list.Items[i - 1];
  list.Items[at] = candidate;
  if (list.Count < kKeptNear) ++list.Count;
}

// A person's list once every account was met: how common each contained name is among the person's
// near accounts, the order again with it, and the first account's twin.
}  // namespace

void FinishNearList(TNearList& list, std::uint32_t person, const TContainedCount& contained,
                    const TColumnView& entFirst, const TColumnView& entLast, const TLooseFold& fold) {
  TLooseNames a, b;
  bool any = false;
  for (std::size_t i = 0; i < list.Count; ++i) {
    TNearAccount& item = list.Items[i];
    if (item.How.Kind != TNearKind::Contained) continue;
    const bool onFirst = item.How.OnFirst;
    const std::string_view name = onFirst ? entFirst[item.Row] : entLast[item.Row];
    a.Set(fold, onFirst ? name : std::string_view{}, onFirst ? std::string_view{} : name);
    const auto it = contained.ByName.find(TContainedCount::NameKey(person, onFirst, onFirst ? a.FoldedFirst : a.FoldedLast));
    item.Common = it == contained.ByName.end() ? 0 : it->second;
    any = true;
  }
  if (any) std::sort(list.Items.begin(), list.Items.begin() + list.Count, NearBefore);
  if (list.Count < 2) return;
  const TNearAccount& head = list.Items[0];
  a.Set(fold, entFirst[head.Row], entLast[head.Row]);
  for (std::size_t i = 1; i < list.Count; ++i) {
    if (list.Items[i].Birth != head.Birth) continue;
    b.Set(fold, entFirst[list.Items[i].Row], entLast[list.Items[i].Row]);
    if (a.FoldedFirst == b.FoldedFirst && a.FoldedLast == b.FoldedLast) {
      list.Twin = list.Items[i].Row;
      return;
    }
  }
}

namespace {

// Rows that make a part of the accounts' pass worth a thread of its own.
constexpr std::size_t kRowsPerPart = 16384;

// The accounts of ENT rows `rows` pass by the persons' index: each one near a person is offered to
// that person's list in `lists`.
void PassAccounts(std::span<const std::uint32_t> rows, const TColumnView& entFirst, const TColumnView& entLast,
                  const TLooseFold& fold, const std::vector<TLooseNames>& folded, const TPairIndex& index,
                  const TNameGroups& firstGroups, const TNameGroups& lastGroups, bool anyRun,
                  const std::function<bool(std::uint32_t)>& taken, const TColumnView* entBirth,
                  const std::vector<std::uint32_t>& births, std::vector<TNearList>& lists, TContainedCount& contained) {
  std::vector<std::uint64_t> pow;
  std::vector<std::uint32_t> starts;
  THashedName first, last;
  TLooseNames account;
  std::uint32_t row = TNameGroups::kNone;
  const auto check = [&](std::uint32_t person) {
    // An account met in the second pass is folded again only when some person's key meets it.
    if (account.First.data() != entFirst.Start(row) || account.Last.data() != entLast.Start(row))
      account.Set(fold, entFirst[row], entLast[row]);
    const auto how = CompareNames(fold, folded[person], account);
    if (!how) return;
    TNearAccount a{row, taken(row), *how};
    if (entBirth != nullptr && births[person] != 0) a.Birth = CompareBirth(births[person], ReadDate((*entBirth)[row]));
    if (how->Kind == TNearKind::Contained)
      contained.Add(person, row, how->OnFirst, how->OnFirst ? account.FoldedFirst : account.FoldedLast);
    Offer(lists[person], a);
  };

  // First pass, in file order: whole pairs and runs of words, first names with a letter wrong; and the
  // accounts whose last name may have one, kept for the second pass with their folded last name.
  struct TPending {
    std::uint32_t Group, Row;
    std::size_t At;  // in `lasts`, which may pass 4 GB for an ENT file of a few
    std::uint32_t Length;
  };
  std::vector<TPending> pending;
  std::string lasts;
  constexpr std::size_t kAhead = 16;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r + kAhead < rows.size()) {
      entFirst.PrefetchText(rows[r + kAhead]);
      entLast.PrefetchText(rows[r + kAhead]);
    }
    row = rows[r];
    account.Set(fold, entFirst[row], entLast[row]);
    first.Set(account.FoldedFirst, pow);
    last.Set(account.FoldedLast, pow);
    const auto f = first.Whole(), l = last.Whole();
    index.Find(PairKey(TDomain::Whole, f, l), check);
    index.Find(PairKey(TDomain::Whole, l, f), check);
    if (anyRun) index.Find(PairKey(TDomain::Run, f, l), check);
    EachRun(account.LastWords, account.FoldedLast.size(),
            [&](std::size_t a, std::size_t b) { index.Find(PairKey(TDomain::Whole, f, last.Run(a, b)), check); });
    EachRun(account.FirstWords, account.FoldedFirst.size(),
            [&](std::size_t a, std::size_t b) { index.Find(PairKey(TDomain::Whole, first.Run(a, b), l), check); });
    if (const std::uint32_t g = lastGroups.Find(NameKey(l)); g != TNameGroups::kNone)
      EachDeletion(fold, account.FoldedFirst, first, starts,
                   [&](THashedName::Piece p) { lastGroups.Find(g, NameKey(p), check); });
    if (const std::uint32_t g = firstGroups.Find(NameKey(f));
        g != TNameGroups::kNone && LetterCountFits(Letters(fold, account.FoldedLast))) {
      pending.push_back({g, row, lasts.size(), static_cast<std::uint32_t>(account.FoldedLast.size())});
      lasts += account.FoldedLast;
    }
  }

  // Second pass, group by group, so that one group's small table serves many accounts in a row
  // rather than a different one for each: the accounts' last names with a letter deleted.
  std::vector<std::uint32_t> at(firstGroups.Count() + 1, 0);
  for (const TPending& p : pending) ++at[p.Group + 1];
  for (std::size_t g = 1; g < at.size(); ++g) at[g] += at[g - 1];
  std::vector<TPending> sorted(pending.size());
  for (const TPending& p : pending) sorted[at[p.Group]++] = p;
  pending = {};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i + kAhead < sorted.size()) __builtin_prefetch(lasts.data() + sorted[i + kAhead].At);
    const TPending& p = sorted[i];
    row = p.Row;
    const std::string_view name(lasts.data() + p.At, p.Length);
    last.Set(name, pow);
    EachDeletion(fold, name, last, starts, [&](THashedName::Piece piece) { firstGroups.Find(p.Group, NameKey(piece), check); });
  }
}

}  // namespace

bool NearBefore(const TNearAccount& a, const TNearAccount& b) noexcept {
  if (a.Birth != b.Birth) return a.Birth < b.Birth;
  if (a.How.Kind != b.How.Kind) return a.How.Kind < b.How.Kind;
  if (a.How.Kind == TNearKind::Contained) {
    if (a.How.Word != b.How.Word) return a.How.Word < b.How.Word;
    if (a.Common != b.Common) return a.Common < b.Common;
  }
  if (a.Taken != b.Taken) return !a.Taken;
  return a.Row < b.Row;
}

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
  if (how.Last != TNameGap::Same) out += (out.empty() ? "" : " et ") + gap(how.Last) + " dans le nom";
  return out;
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
    const std::string_view pn = lastEq ? p.FoldedFirst : p.FoldedLast;
    const std::string_view an = lastEq ? a.FoldedFirst : a.FoldedLast;
    if (const auto side = Contained(pn, lastEq ? p.FirstWords : p.LastWords, an, lastEq ? a.FirstWords : a.LastWords)) {
      how.Kind = TNearKind::Contained;
      how.Side = side->first;
      how.Word = side->second;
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
                                        const std::function<bool(std::uint32_t)>& taken, const TLooseFold& fold,
                                        std::size_t parts) {
  std::vector<TNearList> out(persons.size());
  if (persons.empty() || rows.empty()) return out;

  // The persons, few beside the accounts, make the index; the accounts then pass by it once. Which
  // keys of a person meet which of an account, and for which kinds:
  //   whole pair / whole pair               the first four kinds, and Swapped (the account's swapped)
  //   run of the person's words / whole     Contained, the person's name the longer
  //   whole / run of the account's words    Contained, the account's name the longer
  //   the same name, then the other name whole or with a letter deleted, on both sides: OneLetter
  std::vector<std::uint64_t> pow;
  std::vector<std::uint32_t> starts;
  THashedName first, last;
  std::vector<TLooseNames> folded(persons.size());
  std::vector<std::uint32_t> births(persons.size(), 0);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  std::vector<TNameGroups::TKey> byFirst, byLast;
  bool anyRun = false;
  for (std::size_t i = 0; i < persons.size(); ++i) {
    const auto person = static_cast<std::uint32_t>(i);
    TLooseNames& n = folded[i];
    n.Set(fold, persons[i].First, persons[i].Last);
    births[i] = ReadDate(persons[i].Birth);
    first.Set(n.FoldedFirst, pow);
    last.Set(n.FoldedLast, pow);
    const auto f = first.Whole(), l = last.Whole();
    pairs.emplace_back(PairKey(TDomain::Whole, f, l), person);
    EachRun(n.LastWords, n.FoldedLast.size(),
            [&](std::size_t a, std::size_t b) { pairs.emplace_back(PairKey(TDomain::Run, f, last.Run(a, b)), person); });
    EachRun(n.FirstWords, n.FoldedFirst.size(),
            [&](std::size_t a, std::size_t b) { pairs.emplace_back(PairKey(TDomain::Run, first.Run(a, b), l), person); });
    anyRun = anyRun || !n.FirstWords.empty() || !n.LastWords.empty();
    EachDeletion(fold, n.FoldedLast, last, starts,
                 [&](THashedName::Piece p) { byFirst.push_back({NameKey(f), NameKey(p), person}); });
    EachDeletion(fold, n.FoldedFirst, first, starts,
                 [&](THashedName::Piece p) { byLast.push_back({NameKey(l), NameKey(p), person}); });
  }
  const TPairIndex index(pairs);
  pairs = {};
  const TNameGroups firstGroups(byFirst), lastGroups(byLast);
  byFirst = {};
  byLast = {};

  // The accounts are shared among the processor's cores, each part of them looked at by a thread of its
  // own with its own folding (which remembers characters as it meets them) and its own lists; the lists
  // are put together at the end. A list keeps the best accounts by an order that ties nowhere, so the
  // outcome does not depend on how the accounts were shared.
  const TColumnView entFirst = ent.View(EntFirst), entLast = ent.View(EntLast);
  if (parts == 0) parts = TPieces{.Parts = 0, .MinBytes = kRowsPerPart}.For(rows.size());
  parts = std::min(parts, rows.size());
  const bool withBirth = ent.Lists() >= kEntBirthList && ent[kEntBirthList].Count() == ent.Rows() &&
                         std::any_of(births.begin(), births.end(), [](std::uint32_t b) { return b != 0; });
  const TColumnView entBirth = withBirth ? ent.View(kEntBirthList) : TColumnView();
  std::vector<std::vector<TNearList>> found(parts - 1);
  std::vector<TContainedCount> contained(parts);
  InParallel(parts, [&](std::size_t part) {
    const TLooseFold own = fold;
    std::vector<TNearList>& lists = part == 0 ? out : found[part - 1];
    lists.resize(persons.size());
    const std::size_t from = rows.size() * part / parts, to = rows.size() * (part + 1) / parts;
    PassAccounts(rows.subspan(from, to - from), entFirst, entLast, own, folded, index, firstGroups, lastGroups,
                 anyRun, taken, withBirth ? &entBirth : nullptr, births, lists, contained[part]);
  });
  for (const std::vector<TNearList>& lists : found)
    for (std::size_t person = 0; person < lists.size(); ++person)
      for (const TNearAccount& a : lists[person].Kept()) Offer(out[person], a);

  for (std::size_t part = 1; part < parts; ++part)
    for (const auto& [key, n] : contained[part].ByName) contained[0].ByName[key] += n;
  for (std::size_t person = 0; person < out.size(); ++person)
    FinishNearList(out[person], static_cast<std::uint32_t>(person), contained[0], entFirst, entLast, fold);
  return out;
}

}  // namespace jumelor
