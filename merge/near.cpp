#include "merge/near.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/parallel.h"
#include "base/prefetch.h"
#include "load/columns.h"
#include "merge/loosefold.h"
#include "merge/nearlist.h"
#include "text/fields.h"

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

// Names whose slips the index keys: a letter deleted from a name of one letter leaves nothing to tell.
constexpr std::size_t kSlipMinLetters = 2;
bool LetterCountFits(std::size_t n) { return n >= kSlipMinLetters && n <= kNearMaxLetters; }

std::size_t Letters(const TLooseFold& fold, std::string_view s) {
  if (!fold.Utf8()) return s.size();
  std::size_t n = 0;
  for (const char c : s) n += fold.StartsChar(c);
  return n;
}

// The letters of a folded name as bits of a word (several letters may share one), and how many: two
// names a slip or two apart differ by a few bits and a few letters, a name contained in another has no
// bit the other lacks. What the birth dates' candidates are sifted by before their names are compared.
struct TSieve {
  std::uint64_t Bits = 0;
  std::uint32_t Letters = 0;
  bool Empty() const noexcept { return Letters == 0; }
};
TSieve SieveOf(const TLooseFold& fold, std::string_view s) {
  TSieve v;
  std::uint32_t code = 0;
  const auto flush = [&] {
    v.Bits |= std::uint64_t{1} << ((code * 0x9E3779B1u) >> 26);
    ++v.Letters;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (fold.StartsChar(s[i]) && i > 0) {
      flush();
      code = 0;
    }
    code = (code << 8) | b;
  }
  if (!s.empty()) flush();
  return v;
}
// Whether two names may be near in any way the list tells (a necessary condition only).
bool MayAgree(const TSieve& a, const TSieve& b) noexcept {
  if (a.Empty() || b.Empty()) return false;
  if ((a.Bits & ~b.Bits) == 0 || (b.Bits & ~a.Bits) == 0) return true;  // equal, or one contained
  const std::uint32_t gap = a.Letters > b.Letters ? a.Letters - b.Letters : b.Letters - a.Letters;
  return gap <= 2 && std::popcount(a.Bits ^ b.Bits) <= 4;  // two slips change at most four bits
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
  explicit TPairIndex(std::span<const std::pair<std::uint64_t, std::uint32_t>> keys)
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

  explicit TNameGroups(std::span<const TKey> keys) {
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

// --- How common names and birth dates are -----------------------------------------------------------

// The provisional weights the pass orders candidates by, before it knows how common their names are.
constexpr TNearCommonness kProvisional{1u << 20, 1u << 20, 1u << 10, 1u << 10, 1u << 10};

}  // namespace

void TCountTable::Add(std::uint64_t key, std::uint32_t n) {
  if (key == 0) key = 1;
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(key * 0x9E3779B97F4A7C15ULL >> 20) & mask;; i = (i + 1) & mask) {
    if (slots_[i].Key == key) {
      slots_[i].Count += n;
      return;
    }
    if (slots_[i].Key == 0) {
      slots_[i] = {key, n};
      ++used_;
      return;
    }
  }
}

void TCountTable::AddIfThere(std::uint64_t key) noexcept {
  if (key == 0) key = 1;
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(key * 0x9E3779B97F4A7C15ULL >> 20) & mask;; i = (i + 1) & mask) {
    if (slots_[i].Key == key) {
      ++slots_[i].Count;
      return;
    }
    if (slots_[i].Key == 0) return;
  }
}

std::uint32_t TCountTable::Get(std::uint64_t key) const noexcept {
  if (key == 0) key = 1;
  if (slots_.empty()) return 0;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(key * 0x9E3779B97F4A7C15ULL >> 20) & mask;; i = (i + 1) & mask) {
    if (slots_[i].Key == key) return slots_[i].Count;
    if (slots_[i].Key == 0) return 0;
  }
}

void TCountTable::AddAll(const TCountTable& other) {
  for (const TSlot& s : other.slots_)
    if (s.Key != 0) Add(s.Key, s.Count);
}

void TCountTable::Grow() {
  THugeArray<TSlot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, 2 * old.size()), TSlot{});
  used_ = 0;
  for (const TSlot& s : old)
    if (s.Key != 0) Add(s.Key, s.Count);
}

std::uint64_t TNearCounts::KeyOf(std::string_view foldedName) {
  std::uint64_t h = 0;
  for (const char c : foldedName) h = h * kBase + static_cast<unsigned char>(c) + 1;
  return NameKey({h, foldedName.size()});
}

void TNearCounts::Count(std::uint64_t firstKey, std::uint64_t lastKey, std::uint32_t birth) {
  ++Accounts;
  if (firstKey != 0) First.Add(firstKey);
  if (lastKey != 0) {
    if (LastLater) LastKeys.push_back(lastKey);
    else Last.Add(lastKey);
  }
  if (birth != 0) {
    ++Dated;
    Births.Add(birth);
  }
}

void TNearCounts::CountLastNames(std::span<const std::uint64_t> needed) {
  for (const std::uint64_t key : needed) Last.Add(key, 0);
  for (const std::uint64_t key : LastKeys) Last.AddIfThere(key);
  LastKeys = {};
  LastLater = false;
}

void TNearCounts::AddAll(const TNearCounts& other) {
  Accounts += other.Accounts;
  Dated += other.Dated;
  First.AddAll(other.First);
  Last.AddAll(other.Last);
  Births.AddAll(other.Births);
}

namespace {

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

}  // namespace

TNearAccount NearCandidate(std::uint32_t row, bool taken, const TNearness& how, TBirth birth) {
  TNearAccount a;
  a.Row = row;
  a.Taken = taken;
  a.How = how;
  a.Birth = birth;
  a.Kind = NearKindOf(how, birth);
  a.Score = NearScore(how, birth, taken, kProvisional);
  return a;
}

void OfferNear(TNearList& list, const TNearAccount& candidate) { Offer(list, candidate); }

void FinishNearList(TNearList& list, const TPersonNames& person, const TNearCounts& counts,
                    const TColumnView& entFirst, const TColumnView& entLast, const TColumnView* entBirth,
                    const TLooseFold& fold) {
  TLooseNames a, b;
  for (std::size_t i = 0; i < list.Count; ++i) {
    TNearAccount& item = list.Items[i];
    a.Set(fold, entFirst[item.Row], entLast[item.Row]);
    TNearCommonness common;
    common.Accounts = counts.Accounts;
    common.Dated = counts.Dated;
    // Crossed names are as common as the account's names are in the other place.
    const std::string_view asFirst = item.How.Swapped ? a.FoldedLast : a.FoldedFirst;
    const std::string_view asLast = item.How.Swapped ? a.FoldedFirst : a.FoldedLast;
    common.FirstName = asFirst.empty() ? 0 : counts.First.Get(TNearCounts::KeyOf(asFirst));
    common.LastName = asLast.empty() ? 0 : counts.Last.Get(TNearCounts::KeyOf(asLast));
    if (item.Birth == TBirth::Same && entBirth != nullptr) common.Birth = counts.Births.Get(ReadDate((*entBirth)[item.Row]));
    item.Score = NearScore(item.How, item.Birth, item.Taken, common, item.Family);
  }
  std::sort(list.Items.begin(), list.Items.begin() + list.Count, NearBefore);
  // The proposals first: two pieces of evidence that agree and enough of it; for a row whose account
  // has another birth date, only accounts of the row's date.
  const auto proposal = [&](const TNearAccount& x) {
    if (person.SameBirthOnly != kNoAccount && (x.Birth != TBirth::Same || x.Row == person.SameBirthOnly)) return false;
    return IsNearProposal(x.How, x.Birth, x.Family, x.Taken, x.Score);
  };
  const auto end = std::stable_partition(list.Items.begin(), list.Items.begin() + list.Count, proposal);
  list.Proposed = static_cast<std::uint8_t>(end - list.Items.begin());
  list.Twin = kNoAccount;
  list.CloseSecond = false;
  if (list.Proposed < 2) return;
  const TNearAccount& head = list.Items[0];
  a.Set(fold, entFirst[head.Row], entLast[head.Row]);
  for (std::size_t i = 1; i < list.Proposed; ++i) {
    const TNearAccount& other = list.Items[i];
    b.Set(fold, entFirst[other.Row], entLast[other.Row]);
    const bool sameNames = a.FoldedFirst == b.FoldedFirst && a.FoldedLast == b.FoldedLast;
    if (sameNames && other.Birth == head.Birth && other.Family == head.Family && list.Twin == kNoAccount)
      list.Twin = other.Row;
    if (!sameNames && other.Score + 20 >= head.Score) list.CloseSecond = true;
  }
}

bool HasFamily(const TPersonNames& person) noexcept {
  for (const auto& [first, last] : person.Family)
    if (!last.empty()) return true;
  return false;
}

namespace {

// Two names folded loosely, as one number: equal names give equal numbers (and unequal ones almost
// never do); never 0.
std::uint64_t NamesKey(std::string_view first, std::string_view last) noexcept {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (const char c : first) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  h = (h ^ 0x1FF) * 0x100000001B3ULL;  // no byte: where the first name ends
  for (const char c : last) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return (h ^ (h >> 29)) | 1;
}

// A person's guardians, folded loosely once for all the accounts held against them.
struct TFoldedFamily {
  std::vector<std::uint64_t> Keys;
  void Set(const TPersonNames& person, const TLooseFold& fold, TLooseNames& scratch) {
    Keys.clear();
    for (const auto& [first, last] : person.Family)
      if (!last.empty()) {
        scratch.Set(fold, first, last);
        Keys.push_back(NamesKey(scratch.FoldedFirst, scratch.FoldedLast));
      }
  }
  bool Holds(std::uint64_t key) const noexcept { return std::find(Keys.begin(), Keys.end(), key) != Keys.end(); }
};

}  // namespace

TFamily FamilyOf(const TPersonNames& person, std::span<const std::uint32_t> targets, const TColumnView& entFirst,
                 const TColumnView& entLast, const TLooseFold& fold) {
  TFoldedFamily family;
  TLooseNames names;
  family.Set(person, fold, names);
  if (family.Keys.empty()) return 0;
  bool any = false;
  for (const std::uint32_t t : targets) {
    if (t == kNoAccount) continue;
    any = true;
    names.Set(fold, entFirst[t], entLast[t]);
    if (family.Holds(NamesKey(names.FoldedFirst, names.FoldedLast))) return 1;
  }
  return any ? -1 : 0;
}

std::vector<TFamily> FamiliesOf(std::span<const TFamilyQuestion> questions, const TColumnTable& ent,
                                const TAccountLinks& links, const TLooseFold& fold) {
  std::vector<TFamily> out(questions.size(), 0);
  // Many persons ask about the same accounts (the homonyms of a common name): each account the links
  // name is folded once. The accounts are numbered as first asked about, by ENT row: a search in a sorted
  // list would wait on memory at every step of it, for every question.
  THugeArray<std::uint32_t> accounts;  // by number: the ENT row
  THugeArray<std::uint32_t> numberOf(ent.Rows(), kNoAccount);  // by ENT row
  THugeArray<std::uint32_t> asked(questions.size(), kNoAccount);  // by question: the account's number
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    if (i + kAhead < questions.size()) Prefetch(&numberOf[questions[i + kAhead].Account]);
    const TFamilyQuestion& q = questions[i];
    if (!HasFamily(*q.Person)) continue;
    std::uint32_t& number = numberOf[q.Account];
    if (number == kNoAccount) {
      number = static_cast<std::uint32_t>(accounts.size());
      accounts.push_back(q.Account);
    }
    asked[i] = number;
  }
  numberOf = {};
  if (accounts.empty()) return out;
  THugeArray<std::uint32_t> rows;  // the ENT rows each account's links name, one after the other
  THugeArray<std::uint32_t> firstText(accounts.size() + 1);
  for (std::size_t a = 0; a < accounts.size(); ++a) {
    firstText[a] = static_cast<std::uint32_t>(rows.size());
    if (const auto* linked = links.Of(accounts[a]))
      for (const std::uint32_t g : *linked)
        if (g != kEmptyLink) rows.push_back(g == kNoRow ? kNoAccount : g);
  }
  firstText[accounts.size()] = static_cast<std::uint32_t>(rows.size());
  // The names of the account each link names, folded loosely, as numbers; on every core, each with its
  // own folding (which remembers the characters it meets).
  const TColumnView entFirst = ent.View(EntFirst), entLast = ent.View(EntLast);
  THugeArray<std::uint64_t> keys(rows.size(), 0);
  const std::size_t parts = std::max<std::size_t>(1, std::min(HardwareThreads(), rows.size() / 16384));
  InParallel(parts, [&](std::size_t part) {
    const TLooseFold own = fold;
    TLooseNames target;
    // The linked accounts lie all over the ENT table: their entries are asked for early, their texts
    // when the entries are in.
    constexpr std::size_t kFar = 16, kNear = 8;
    for (std::size_t t = rows.size() * part / parts, end = rows.size() * (part + 1) / parts; t < end; ++t) {
      if (t + kFar < end && rows[t + kFar] != kNoAccount) {
        entFirst.PrefetchEntry(rows[t + kFar]);
        entLast.PrefetchEntry(rows[t + kFar]);
      }
      if (t + kNear < end && rows[t + kNear] != kNoAccount) {
        entFirst.PrefetchText(rows[t + kNear]);
        entLast.PrefetchText(rows[t + kNear]);
      }
      if (rows[t] != kNoAccount) {
        target.Set(own, entFirst[rows[t]], entLast[rows[t]]);
        keys[t] = NamesKey(target.FoldedFirst, target.FoldedLast);
      }
    }
  });
  TFoldedFamily family;
  TLooseNames scratch;
  const TPersonNames* familyOf = nullptr;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const TFamilyQuestion& q = questions[i];
    if (!HasFamily(*q.Person)) continue;
    if (q.Person != familyOf) {
      family.Set(*q.Person, fold, scratch);
      familyOf = q.Person;
    }
    const std::size_t a = asked[i];
    bool any = false, own = false;
    for (std::uint32_t t = firstText[a]; t < firstText[a + 1] && !own; ++t) {
      if (keys[t] == 0) continue;
      any = true;
      own = family.Holds(keys[t]);
    }
    out[i] = own ? 1 : any ? -1 : 0;
  }
  return out;
}

namespace {

// Each kept candidate's family, its links looked up in the ENT's identifiers.
void FindFamilies(THugeArray<TNearList>& lists, std::span<const TPersonNames> persons, const TColumnTable& ent,
                  const TAccountLinks& links, const TLooseFold& fold) {
  THugeArray<TFamilyQuestion> questions;
  for (std::size_t p = 0; p < lists.size(); ++p)
    for (const TNearAccount& a : lists[p].Kept()) questions.push_back({&persons[p], a.Row});
  const std::vector<TFamily> families = FamiliesOf(questions, ent, links, fold);
  std::size_t at = 0;
  for (TNearList& list : lists)
    for (std::size_t i = 0; i < list.Count; ++i) list.Items[i].Family = families[at++];
}

// Rows that make a part of the accounts' pass worth a thread of its own.
constexpr std::size_t kRowsPerPart = 16384;

// The persons of each birth date, behind a filter, and each person's names as sieves.
class TDateIndex {
public:
  TDateIndex() = default;
  TDateIndex(const std::vector<std::uint32_t>& births, const std::vector<TLooseNames>& folded, const TLooseFold& fold) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byDate;
    for (std::uint32_t p = 0; p < births.size(); ++p)
      if (births[p] != 0 && (!folded[p].FoldedFirst.empty() || !folded[p].FoldedLast.empty()))
        byDate.emplace_back(births[p], p);
    std::sort(byDate.begin(), byDate.end());
    for (const auto& [date, p] : byDate) {
      if (dates_.empty() || dates_.back().Date != date) dates_.push_back({date, static_cast<std::uint32_t>(persons_.size()), 0});
      ++dates_.back().Count;
      persons_.push_back({p, SieveOf(fold, folded[p].FoldedFirst), SieveOf(fold, folded[p].FoldedLast)});
    }
  }
  struct TPerson {
    std::uint32_t Person;
    TSieve First, Last;
  };
  bool Empty() const noexcept { return dates_.empty(); }
  // The persons born on `date`.
  std::span<const TPerson> Of(std::uint32_t date) const {
    const auto it = std::lower_bound(dates_.begin(), dates_.end(), date,
                                     [](const TDate& d, std::uint32_t x) { return d.Date < x; });
    if (it == dates_.end() || it->Date != date) return {};
    return {persons_.data() + it->From, it->Count};
  }

private:
  struct TDate {
    std::uint32_t Date, From, Count;
  };
  std::vector<TDate> dates_;
  std::vector<TPerson> persons_;
};

struct TPersons {
  const std::vector<TLooseNames>& Folded;
  const std::vector<std::uint32_t>& Births;
  const TPairIndex& Index;
  const TNameGroups& FirstGroups;
  const TNameGroups& LastGroups;
  const TDateIndex& Dates;
  bool AnyRun;
};

// The accounts of ENT rows `rows` pass by the persons' index: each candidate of a person is offered to
// that person's list in `lists`; every account is counted in `counts`.
void PassAccounts(std::span<const std::uint32_t> rows, const TColumnView& entFirst, const TColumnView& entLast,
                  const TLooseFold& fold, const TPersons& persons, const std::function<bool(std::uint32_t)>& taken,
                  const TColumnView* entBirth, THugeArray<TNearList>& lists, TNearCounts& counts) {
  std::vector<std::uint64_t> pow;
  std::vector<std::uint32_t> starts;
  THashedName first, last;
  TLooseNames account;
  std::uint32_t row = TNameGroups::kNone, accountBirth = 0;
  const auto check = [&](std::uint32_t person) {
    // An account met in the second pass is folded again only when some person's key meets it.
    if (account.First.data() != entFirst.Start(row) || account.Last.data() != entLast.Start(row)) {
      account.Set(fold, entFirst[row], entLast[row]);
      accountBirth = entBirth != nullptr ? ReadDate((*entBirth)[row]) : 0;
    }
    const TNearness how = CompareNames(fold, persons.Folded[person], account);
    const TBirth birth = entBirth != nullptr ? CompareBirth(persons.Births[person], accountBirth) : TBirth::Unknown;
    if (!IsNearCandidate(how, birth)) return;
    Offer(lists[person], NearCandidate(row, taken(row), how, birth));
  };

  // First pass, in file order: whole pairs and runs of words, first names with a slip, the persons of
  // the account's birth date; and the accounts whose last name may have a slip, kept for the second pass
  // with their folded last name.
  struct TPending {
    std::uint32_t Group, Row;
    std::size_t At;  // in `lasts`, which may pass 4 GB for an ENT file of a few
    std::uint32_t Length;
  };
  THugeArray<TPending> pending;
  std::string lasts;
  constexpr std::size_t kAhead = 16;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r + kAhead < rows.size()) {
      entFirst.PrefetchText(rows[r + kAhead]);
      entLast.PrefetchText(rows[r + kAhead]);
    }
    row = rows[r];
    account.Set(fold, entFirst[row], entLast[row]);
    accountBirth = entBirth != nullptr ? ReadDate((*entBirth)[row]) : 0;
    first.Set(account.FoldedFirst, pow);
    last.Set(account.FoldedLast, pow);
    const auto f = first.Whole(), l = last.Whole();
    counts.Count(account.FoldedFirst.empty() ? 0 : NameKey(f), account.FoldedLast.empty() ? 0 : NameKey(l),
                 accountBirth);
    persons.Index.Find(PairKey(TDomain::Whole, f, l), check);
    persons.Index.Find(PairKey(TDomain::Whole, l, f), check);
    if (persons.AnyRun) persons.Index.Find(PairKey(TDomain::Run, f, l), check);
    EachRun(account.LastWords, account.FoldedLast.size(),
            [&](std::size_t a, std::size_t b) { persons.Index.Find(PairKey(TDomain::Whole, f, last.Run(a, b)), check); });
    EachRun(account.FirstWords, account.FoldedFirst.size(),
            [&](std::size_t a, std::size_t b) { persons.Index.Find(PairKey(TDomain::Whole, first.Run(a, b), l), check); });
    if (const std::uint32_t g = persons.LastGroups.Find(NameKey(l)); g != TNameGroups::kNone)
      EachDeletion(fold, account.FoldedFirst, first, starts,
                   [&](THashedName::Piece p) { persons.LastGroups.Find(g, NameKey(p), check); });
    if (accountBirth != 0 && !persons.Dates.Empty()) {
      if (const auto born = persons.Dates.Of(accountBirth); !born.empty()) {
        const TSieve af = SieveOf(fold, account.FoldedFirst), al = SieveOf(fold, account.FoldedLast);
        for (const TDateIndex::TPerson& p : born)
          if (MayAgree(p.First, af) || MayAgree(p.Last, al) || MayAgree(p.First, al) || MayAgree(p.Last, af))
            check(p.Person);
      }
    }
    if (const std::uint32_t g = persons.FirstGroups.Find(NameKey(f));
        g != TNameGroups::kNone && LetterCountFits(Letters(fold, account.FoldedLast))) {
      pending.push_back({g, row, lasts.size(), static_cast<std::uint32_t>(account.FoldedLast.size())});
      lasts += account.FoldedLast;
    }
  }

  // Second pass, group by group, so that one group's small table serves many accounts in a row
  // rather than a different one for each: the accounts' last names with a letter deleted.
  std::vector<std::uint32_t> at(persons.FirstGroups.Count() + 1, 0);
  for (const TPending& p : pending) ++at[p.Group + 1];
  for (std::size_t g = 1; g < at.size(); ++g) at[g] += at[g - 1];
  THugeArray<TPending> sorted(pending.size());
  for (const TPending& p : pending) sorted[at[p.Group]++] = p;
  pending = {};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i + kAhead < sorted.size()) Prefetch(lasts.data() + sorted[i + kAhead].At);
    const TPending& p = sorted[i];
    row = p.Row;
    const std::string_view name(lasts.data() + p.At, p.Length);
    last.Set(name, pow);
    EachDeletion(fold, name, last, starts,
                 [&](THashedName::Piece piece) { persons.FirstGroups.Find(p.Group, NameKey(piece), check); });
  }
}

}  // namespace

THugeArray<TNearList> FindNearAccounts(std::span<const TPersonNames> persons, const TColumnTable& ent,
                                        std::span<const std::uint32_t> rows,
                                        const std::function<bool(std::uint32_t)>& taken, const TLooseFold& fold,
                                        const TAccountLinks* links, std::size_t parts) {
  THugeArray<TNearList> out(persons.size());
  if (persons.empty() || rows.empty()) return out;

  // The persons, few beside the accounts, make the index; the accounts then pass by it once. Which
  // keys of a person meet which of an account, and for which kinds:
  //   whole pair / whole pair               both names equal loosely, and Swapped (the account's swapped)
  //   run of the person's words / whole     Contained, the person's name the longer
  //   whole / run of the account's words    Contained, the account's name the longer
  //   the same name, then the other name whole or with a letter deleted, on both sides: a slip of one
  //                                         letter, a letter more or less, two letters swapped
  //   the same birth date                   any name near, sifted by their letters first
  std::vector<std::uint64_t> pow;
  std::vector<std::uint32_t> starts;
  THashedName first, last;
  std::vector<TLooseNames> folded(persons.size());
  std::vector<std::uint32_t> births(persons.size(), 0);
  THugeArray<std::pair<std::uint64_t, std::uint32_t>> pairs;
  THugeArray<TNameGroups::TKey> byFirst, byLast;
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
    // An empty name is near nothing: no group is made of it.
    if (!n.FoldedFirst.empty())
      EachDeletion(fold, n.FoldedLast, last, starts,
                   [&](THashedName::Piece p) { byFirst.push_back({NameKey(f), NameKey(p), person}); });
    if (!n.FoldedLast.empty())
      EachDeletion(fold, n.FoldedFirst, first, starts,
                   [&](THashedName::Piece p) { byLast.push_back({NameKey(l), NameKey(p), person}); });
  }
  const TPairIndex index(pairs);
  pairs = {};
  const TNameGroups firstGroups(byFirst), lastGroups(byLast);
  byFirst = {};
  byLast = {};
  const bool withBirth = ent.Lists() >= kEntBirthList && ent[kEntBirthList].Count() == ent.Rows();
  const TDateIndex dates = withBirth ? TDateIndex(births, folded, fold) : TDateIndex();
  const TPersons indexed{folded, births, index, firstGroups, lastGroups, dates, anyRun};

  // The accounts are shared among the processor's cores, each part of them looked at by a thread of its
  // own with its own folding (which remembers characters as it meets them), its own lists and counts;
  // they are put together at the end. A list keeps the best candidates by an order that ties nowhere,
  // so the outcome does not depend on how the accounts were shared.
  const TColumnView entFirst = ent.View(EntFirst), entLast = ent.View(EntLast);
  if (parts == 0) parts = TPieces{.Parts = 0, .MinBytes = kRowsPerPart}.For(rows.size());
  parts = std::min(parts, rows.size());
  const TColumnView entBirth = withBirth ? ent.View(kEntBirthList) : TColumnView();
  std::vector<THugeArray<TNearList>> found(parts - 1);
  // Every account's last name, of which there are nearly as many as accounts, is counted only once the
  // candidates tell which are needed: a table of them all would be most of the search's memory.
  std::vector<TNearCounts> counts(parts);
  for (TNearCounts& c : counts) c.LastLater = true;
  InParallel(parts, [&](std::size_t part) {
    const TLooseFold own = fold;
    THugeArray<TNearList>& lists = part == 0 ? out : found[part - 1];
    lists.resize(persons.size());
    const std::size_t from = rows.size() * part / parts, to = rows.size() * (part + 1) / parts;
    PassAccounts(rows.subspan(from, to - from), entFirst, entLast, own, indexed, taken, withBirth ? &entBirth : nullptr,
                 lists, counts[part]);
  });
  for (const THugeArray<TNearList>& lists : found)
    for (std::size_t person = 0; person < lists.size(); ++person)
      for (const TNearAccount& a : lists[person].Kept()) Offer(out[person], a);
  // What is left is each person's own, shared among the cores as the accounts were, each part with its
  // own folding: the last names the candidates need counted, then each list's scores and order.
  std::vector<std::vector<std::uint64_t>> neededBy(parts);
  InParallel(parts, [&](std::size_t part) {
    const TLooseFold own = fold;
    TLooseNames a;
    for (std::size_t p = out.size() * part / parts, end = out.size() * (part + 1) / parts; p < end; ++p)
      for (const TNearAccount& item : out[p].Kept()) {
        a.Set(own, entFirst[item.Row], entLast[item.Row]);
        const std::string_view asLast = item.How.Swapped ? a.FoldedFirst : a.FoldedLast;
        if (!asLast.empty()) neededBy[part].push_back(TNearCounts::KeyOf(asLast));
      }
  });
  std::vector<std::uint64_t> needed;
  for (const std::vector<std::uint64_t>& n : neededBy) needed.insert(needed.end(), n.begin(), n.end());
  neededBy = {};
  InParallel(parts, [&](std::size_t part) { counts[part].CountLastNames(needed); });
  for (std::size_t part = 1; part < parts; ++part) counts[0].AddAll(counts[part]);
  if (links != nullptr) FindFamilies(out, persons, ent, *links, fold);
  InParallel(parts, [&](std::size_t part) {
    const TLooseFold own = fold;
    for (std::size_t p = out.size() * part / parts, end = out.size() * (part + 1) / parts; p < end; ++p)
      FinishNearList(out[p], persons[p], counts[0], entFirst, entLast, withBirth ? &entBirth : nullptr, own);
  });
  return out;
}

}  // namespace jumelor
