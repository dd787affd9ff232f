#include "merge/merge.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "os/os.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/parallel.h"
#include "text/putbytes.h"
#include "text/phases.h"

namespace jumelor {

namespace {

constexpr std::uint32_t NoRow = std::numeric_limits<std::uint32_t>::max();

// Column numbers, as the tables count them.
constexpr int EntId = 1, EntProfile = 2, EntFirst = 3, EntLast = 4, EntFirstLink = 5, EntLastLink = 8;
constexpr int StuLast = 1, StuFirst = 2, StuBirth = 3, StuId = 14;
constexpr int TeaLast = 1, TeaFirst = 2, TeaId = 3;
constexpr int GuardianLast(int n) { return 2 * n + 2; }
constexpr int GuardianFirst(int n) { return 2 * n + 3; }
constexpr int GuardianId(int n) { return StuId + n; }

using Column = TEntries;

// Refuses a table the merge could only half process: a list index error in the middle of a run would
// leave some slots written and others not.
std::size_t CheckedRows(const TColumnTable& table, int lists, const char* what) {
  if (table.Lists() < lists)
    throw std::invalid_argument(std::string(what) + ": la table n'a pas toutes ses colonnes");
  const std::size_t rows = table[1].Count();
  for (int k = 2; k <= lists; ++k)
    if (table[k].Count() != rows)
      throw std::invalid_argument(std::string(what) + ": colonnes de longueurs différentes");
  if (rows >= NoRow) throw std::invalid_argument(std::string(what) + ": trop de lignes");
  return rows;
}

// --- Working memory ----------------------------------------------------------------------------------

// A merge of a few hundred thousand students works in some hundred megabytes of fresh memory. Taken
// 4 KiB page by 4 KiB page, its first touch costs more than the merge itself on a virtual machine;
// taken in large pages, it comes almost free. So every sizeable working array is a large block of the
// system's.
template <class T>
struct THugeAllocator {
  using value_type = T;
  THugeAllocator() = default;
  template <class U>
  THugeAllocator(const THugeAllocator<U>&) noexcept {}

  // Smaller arrays take the usual road: rounded up to a whole large page they would cost more in
  // zeroed pages than they save in faults.
  static std::size_t Rounded(std::size_t bytes) noexcept {
    const std::size_t page = os::LargePageSize();
    return bytes < page ? 0 : (bytes + page - 1) / page * page;
  }

  T* allocate(std::size_t n) {
    const std::size_t rounded = Rounded(n * sizeof(T));
    if (rounded == 0) return std::allocator<T>().allocate(n);
    void* p = os::AllocateLarge(rounded);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t rounded = Rounded(n * sizeof(T));
    if (rounded == 0) std::allocator<T>().deallocate(p, n);
    else os::FreeLarge(p, rounded);
  }
  template <class U>
  bool operator==(const THugeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using TArray = std::vector<T, THugeAllocator<T>>;

// An empty array with room for n values, to be filled by push_back; pages never touched cost nothing.
template <class T>
TArray<T> RoomFor(std::size_t n) {
  TArray<T> v;
  v.reserve(n);
  return v;
}

// An array of n copies of `value`.
template <class T>
TArray<T> Filled(std::size_t n, const T& value = T()) {
  return TArray<T>(n, value);
}

// --- Folding, eight bytes at a time --------------------------------------------------------------

std::uint64_t Load8(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

std::uint32_t Load4(const char* p) noexcept {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The last 1..7 bytes of a text as one word, reading only inside the text: two overlapping halves, or
// for 1..3 bytes the first, middle and last. Every byte of the text lands in the word, each in a byte
// of its own, so equal texts of one length give equal words and bytewise rules (folding) still apply.
std::uint64_t LoadTail(const char* p, std::size_t n) noexcept {
  if (n >= 4) return Load4(p) | (std::uint64_t{Load4(p + n - 4)} << 32);
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
}

// a..z to A..Z in all eight bytes at once, every other byte unchanged: the rule of Fold.
std::uint64_t FoldWord(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  const std::uint64_t low7 = w & ~high;
  const std::uint64_t atLeastA = low7 + (0x80 - 0x61) * ones;  // high bit set when >= 'a'
  const std::uint64_t aboveZ = low7 + (0x80 - 0x7B) * ones;    // high bit set when > 'z'
  const std::uint64_t small = atLeastA & ~aboveZ & ~w & high;   // ...and the byte itself below 0x80
  return w - (small >> 2);                                      // 0x80 >> 2 is the 0x20 to take off
}

// FoldedEqual, inlined into the loops that call it hundreds of thousands of times.
bool FoldEq(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8)
    if (FoldWord(Load8(p)) != FoldWord(Load8(q))) return false;
  return n == 0 || FoldWord(LoadTail(p, n)) == FoldWord(LoadTail(q, n));
}

// --- Hashing -------------------------------------------------------------------------------------

std::uint64_t Mix(std::uint64_t h, std::uint64_t w) noexcept {
  return (std::rotl(h, 5) ^ w) * 0x9E3779B97F4A7C15ULL;
}

std::uint64_t Finish(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

template <bool Folded>
std::uint64_t HashBytes(std::uint64_t h, std::string_view s) noexcept {
  h = Mix(h, s.size());
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint64_t w = Load8(p);
    h = Mix(h, Folded ? FoldWord(w) : w);
  }
  if (n > 0) {
    const std::uint64_t w = LoadTail(p, n);
    h = Mix(h, Folded ? FoldWord(w) : w);
  }
  return h;
}

// Equal for two name pairs that are equal by folded equality.
std::uint64_t HashNames(std::string_view first, std::string_view last) noexcept {
  return Finish(HashBytes<true>(HashBytes<true>(0, first), last));
}

// A..Z to a..z in all eight bytes at once.
std::uint64_t LowerWord(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  const std::uint64_t low7 = w & ~high;
  const std::uint64_t atLeastA = low7 + (0x80 - 0x41) * ones;
  const std::uint64_t aboveZ = low7 + (0x80 - 0x5B) * ones;
  const std::uint64_t capital = atLeastA & ~aboveZ & ~w & high;
  return w + (capital >> 2);
}

// The identifier comparison of the list lookup (cp.SameText), and a hash equal for every two texts it
// finds equal: the hash of their lookup keys.
class TKeyRule {
public:
  explicit TKeyRule(const CodePage& cp) : cp_(cp), bytes_(cp.KeyBytes()) {
    // Most identifiers are plain ASCII. A key is made character by character, so when the code page
    // keys every ASCII character as its small letter (checked here, once), a plain ASCII text's key
    // is its small letters, and it can be hashed and compared straight from the text.
    std::string ascii(128, '\0');
    for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
    std::string lower = ascii;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    asciiIsLower_ = cp.LookupKey(ascii) == lower;
    // Where the system keys ASCII characters by weights of its own instead (Windows), the key of a plain
    // ASCII text is put together here from those: asking the system, or building a string, for each of
    // millions of identifiers costs more than the rest of the merge.
    const os::TAsciiKeys* keys = bytes_ == nullptr && !asciiIsLower_ ? cp.AsciiKeys() : nullptr;
    if (keys != nullptr && keys->Suffix.size() <= kSuffix) keys_ = keys;
  }

  std::uint64_t operator()(std::string_view text) const {
    if (bytes_ != nullptr) return SingleByte(text);
    if (keys_ != nullptr && text.size() <= kWeighted && keys_->Covers(text)) {
      char key[2 * kWeighted + kSuffix];
      const char* end = keys_->KeyInto(text, key);
      return Finish(HashBytes<false>(0, std::string_view(key, static_cast<std::size_t>(end - key))));
    }
    if (asciiIsLower_) {
      std::uint64_t h = Mix(0, text.size());
      std::uint64_t high = 0;
      const char* p = text.data();
      std::size_t n = text.size();
      for (; n >= 8; p += 8, n -= 8) {
        const std::uint64_t w = Load8(p);
        high |= w;
        h = Mix(h, LowerWord(w));
      }
      if (n > 0) {
        const std::uint64_t w = LoadTail(p, n);
        high |= w;
        h = Mix(h, LowerWord(w));
      }
      if ((high & 0x8080808080808080ULL) == 0) return Finish(h);
    }
    return Finish(HashBytes<false>(0, cp_.LookupKey(text)));
  }

  // cp.SameText(a, b), two plain ASCII texts compared in place when their key is their small letters or
  // the system's weights.
  bool Same(std::string_view a, std::string_view b) const {
    if (bytes_ == nullptr && asciiIsLower_ && IsAscii(a) && IsAscii(b)) {
      if (a.size() != b.size()) return false;
      const char* p = a.data();
      const char* q = b.data();
      std::size_t n = a.size();
      for (; n >= 8; p += 8, q += 8, n -= 8)
        if (LowerWord(Load8(p)) != LowerWord(Load8(q))) return false;
      return n == 0 || LowerWord(LoadTail(p, n)) == LowerWord(LoadTail(q, n));
    }
    if (keys_ != nullptr && keys_->Covers(a) && keys_->Covers(b)) return keys_->SameKey(a, b);
    return cp_.SameText(a, b);
  }

private:
  static constexpr std::size_t kWeighted = 64;  // longer texts take the code page's own road
  static constexpr std::size_t kSuffix = 32;

  static bool IsAscii(std::string_view s) noexcept {
    std::uint64_t high = 0;
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) high |= Load8(p);
    if (n > 0) high |= LoadTail(p, n);
    return (high & 0x8080808080808080ULL) == 0;
  }

  // An 8-bit code page compares byte by byte through its key bytes: hash those, shaped as the words
  // HashBytes would take from the key.
  std::uint64_t SingleByte(std::string_view text) const noexcept {
    const unsigned char* key = bytes_;
    const auto at = [&](std::size_t i) { return std::uint64_t{key[static_cast<unsigned char>(text[i])]}; };
    std::uint64_t h = Mix(0, text.size());
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
      h = Mix(h, at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24 | at(i + 4) << 32 | at(i + 5) << 40 |
                     at(i + 6) << 48 | at(i + 7) << 56);
    if (const std::size_t n = text.size() - i; n >= 4) {
      const std::size_t j = text.size() - 4;
      h = Mix(h, at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24 | at(j) << 32 | at(j + 1) << 40 |
                     at(j + 2) << 48 | at(j + 3) << 56);
    } else if (n > 0) {
      h = Mix(h, at(i) | at(i + n / 2) << 8 | at(i + n - 1) << 16);
    }
    return Finish(h);
  }

  const CodePage& cp_;
  const unsigned char* bytes_;  // the code page's key bytes, when it compares byte by byte
  bool asciiIsLower_ = false;
  const os::TAsciiKeys* keys_ = nullptr;  // the system's ASCII weights, kept for the program's life
};

// --- Reading ahead -----------------------------------------------------------------------------------

// Big tables live far beyond the caches, and a loop that waits for each row in turn spends most of
// its time waiting (on this kind of machine a read from far memory takes as long as a hundred simple
// steps of a loop). So the work goes in batches: first what each item of the batch needs is worked out
// and asked for, then the items are served in order; within a pass, an item's memory is asked for
// kAhead items before it is read, and the bytes an entry points to kNear items before.
constexpr std::size_t kBatch = 2048;
constexpr std::size_t kAhead = 96;
constexpr std::size_t kNear = 32;

// Always inlined: the compiler takes a function that only prefetches for one without effect, and drops
// every call to it.
#define JUMELOR_PREFETCHES [[gnu::always_inline]] inline
JUMELOR_PREFETCHES void Prefetch(const void* p) noexcept { __builtin_prefetch(p); }

// The entry (with, for fields by their line, the start of that line) and then the bytes of a row of
// each column, read at random.
JUMELOR_PREFETCHES void PrefetchEntries(std::initializer_list<const Column*> columns, std::uint32_t row) noexcept {
  if (row == NoRow) return;
  for (const Column* c : columns) {
    Prefetch(c->Address(row));
    Prefetch(c->LineAddress(row));
  }
}
JUMELOR_PREFETCHES void PrefetchTexts(std::initializer_list<const Column*> columns, std::uint32_t row) noexcept {
  if (row == NoRow) return;
  for (const Column* c : columns) Prefetch(c->Start(row));
}

// --- An open-addressing table of row numbers ------------------------------------------------------

// Numbers (rows) by hash; equality of what lies behind them is decided by the caller. Keeps, of numbers
// that compare equal, only the first inserted, so inserting in file order makes Find answer the first
// in file order. Filled to three quarters at most: 8 bytes a slot.
class TRowTable {
public:
  explicit TRowTable(std::size_t expected) {
    std::size_t cap = 16;
    while (cap / 4 * 3 < expected) cap *= 2;
    slots_ = Filled(cap, Slot{0, NoRow});
    mask_ = cap - 1;
  }

  JUMELOR_PREFETCHES void PrefetchSlot(std::uint64_t h) const noexcept { Prefetch(&slots_[h & mask_]); }

  // The first number on h's probe chain that `same` accepts, or NoRow.
  template <class Same>
  std::uint32_t Find(std::uint64_t h, Same same) const {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == NoRow) return NoRow;
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

  // The first number on h's chain with h's tag, or NoRow: what Find answers whenever that number turns
  // out equal, which the caller checks.
  std::uint32_t FirstTagged(std::uint64_t h) const noexcept {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == NoRow || s.tag == tag) return s.row;
    }
  }

  // Adds `row` under h, unless a number that same(number) accepts is there already; then tells
  // onSame(that number).
  template <class Same, class OnSame>
  void InsertFirst(std::uint64_t h, std::uint32_t row, Same same, OnSame onSame) {
    const std::uint32_t tag = Tag(h);
    for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.row == NoRow) {
        s = Slot{tag, row};
        return;
      }
      if (s.tag == tag && same(s.row)) {
        onSame(s.row);
        return;
      }
    }
  }

private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t row;
  };
  static std::uint32_t Tag(std::uint64_t h) noexcept { return static_cast<std::uint32_t>(h >> 32); }

  TArray<Slot> slots_;
  std::size_t mask_ = 0;
};

// An item of a batch: a row (or a link) and the hash it is looked for by.
struct THashed {
  std::uint32_t Row;
  std::uint32_t Link;  // which link of the row's account, for links
  std::uint64_t Hash;
};

// --- The ENT accounts a merge reads -------------------------------------------------------------------

// The entries of the ENT table a merge reads, copied side by side so that one read from far memory
// brings all that an account needs: as 4-byte offsets into the ENT text when its columns hold them
// (W = std::uint32_t), as the columns' own words otherwise (W = TEntry). Read back through the columns.
template <class W>
struct TProfiled {
  std::uint32_t Row;
  W Id, First, Last;
  W Links[EntLastLink - EntFirstLink + 1];  // for the student merge only
};

template <class W>
struct TNamed {
  W Id, First, Last;
};

// Whether the columns read by a merge can be held as 4-byte offsets: all offsets into one text.
bool OffsetsOfOneText(std::initializer_list<Column> columns) {
  const char* base = nullptr;
  for (const Column& c : columns) {
    if (c.Rule() == TEntryRule::Word) return false;
    if (base != nullptr && c.Base() != base) return false;
    base = c.Base();
  }
  return true;
}

template <class W>
W Stored(const Column& c, std::size_t row) noexcept {
  return static_cast<W>(c.Word(row));
}

// FoldEq(c[row], profile), read from the entry's first bytes, without looking for the field's end first:
// the entry equals the profile when its first bytes fold to the profile's and only the blanks a field
// loses at its end follow them. (The profile holds no ";", CR or LF, so the bytes compared never reach
// past the field.)
bool IsProfile(const Column& c, std::size_t row, std::string_view profile) noexcept {
  if (c.Rule() != TEntryRule::Field && c.Rule() != TEntryRule::FieldOfLine) return FoldEq(c[row], profile);
  const char* p = c.Start(row);
  if (p == nullptr) return profile.empty();
  const auto fold = [](char x) { return x >= 'a' && x <= 'z' ? static_cast<char>(x - ('a' - 'A')) : x; };
  for (std::size_t i = 0; i < profile.size(); ++i)
    if (fold(p[i]) != fold(profile[i])) return false;
  for (const char* q = p + profile.size();; ++q) {
    if (*q == ';' || *q == '\r' || *q == '\n') return true;
    if (static_cast<unsigned char>(*q) > 0x20) return false;
  }
}

// The accounts of one profile, in file order, by (first name, last name), folded: answers the first in
// file order, as a scan from the top would. With `homonyms`, records there every account whose names
// repeat an earlier one's, as the ENT rows of that earlier one and its own.
template <class W>
class TProfileIndex {
public:
  TProfileIndex(const TColumnTable& ent, std::string_view profile, bool links,
                std::vector<std::pair<std::uint32_t, std::uint32_t>>* homonyms)
      : first_(ent[EntFirst].Entries()), last_(ent[EntLast].Entries()) {
    const Column prof = ent[EntProfile].Entries();
    const Column id = ent[EntId].Entries();
    Column link[4];
    for (int k = 0; k < 4; ++k) link[k] = ent[EntFirstLink + k].Entries();
    const std::size_t rows = prof.size();
    // Counted first, so that the array's memory is all used: freed, it serves the next block whole.
    std::size_t count = 0;
    for (std::size_t g = 0; g < rows; ++g) count += IsProfile(prof, g, profile);
    accounts_ = RoomFor<TProfiled<W>>(count);
    table_ = std::make_unique<TRowTable>(count);
    // Then in batches, each account's names hashed as it is taken, while its line is in the cache, and
    // the batch inserted: the ENT text is read once more, not twice.
    std::uint64_t hashes[kBatch];
    for (std::size_t g = 0; g < rows;) {
      const std::size_t from = accounts_.size();
      std::size_t n = 0;
      for (; g < rows && n < kBatch; ++g) {
        if (!IsProfile(prof, g, profile)) continue;
        TProfiled<W> a{static_cast<std::uint32_t>(g), Stored<W>(id, g), Stored<W>(first_, g), Stored<W>(last_, g), {}};
        if (links)
          for (int k = 0; k < 4; ++k) a.Links[k] = Stored<W>(link[k], g);
        accounts_.push_back(a);
        hashes[n] = HashNames(First(from + n), Last(from + n));
        ++n;
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kNear < n) table_->PrefetchSlot(hashes[i + kNear]);
        const auto p = static_cast<std::uint32_t>(from + i);
        table_->InsertFirst(
            hashes[i], p, [&](std::uint32_t q) { return Same(q, First(p), Last(p)); },
            [&](std::uint32_t q) {
              if (homonyms != nullptr) homonyms->emplace_back(accounts_[q].Row, accounts_[p].Row);
            });
      }
    }
  }

  // For each row [from, to) of `first` and `last`, the account of the profile with those names (its
  // place in this index), or NoRow.
  void FindAll(Column first, Column last, std::size_t from, std::size_t to, std::uint32_t* found) const {
    std::uint64_t hashes[kBatch];
    for (std::size_t start = from; start < to; start += kBatch) {
      const std::size_t n = std::min(kBatch, to - start);
      for (std::size_t i = 0; i < n; ++i) hashes[i] = HashNames(first[start + i], last[start + i]);
      std::uint32_t* const out = found + start;
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) table_->PrefetchSlot(hashes[i + kAhead]);
        out[i] = table_->FirstTagged(hashes[i]);
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) PrefetchAccount(out[i + kAhead]);
        if (i + kNear < n) PrefetchNames(out[i + kNear]);
        const std::string_view f = first[start + i], l = last[start + i];
        if (out[i] == NoRow || Same(out[i], f, l)) continue;
        // Equal tags, different names: the rest of the chain decides.
        out[i] = table_->Find(hashes[i], [&](std::uint32_t q) { return Same(q, f, l); });
      }
    }
  }

  const TProfiled<W>& operator[](std::uint32_t p) const noexcept { return accounts_[p]; }
  std::size_t size() const noexcept { return accounts_.size(); }
  JUMELOR_PREFETCHES void PrefetchAccount(std::uint32_t p) const noexcept {
    if (p != NoRow) Prefetch(&accounts_[p]);
  }
  JUMELOR_PREFETCHES void PrefetchNames(std::uint32_t p) const noexcept {
    if (p == NoRow) return;
    Prefetch(first_.StartOf(accounts_[p].First));
    Prefetch(last_.StartOf(accounts_[p].Last));
  }

private:
  std::string_view First(std::size_t p) const noexcept { return first_.Text(accounts_[p].First); }
  std::string_view Last(std::size_t p) const noexcept { return last_.Text(accounts_[p].Last); }
  bool Same(std::uint32_t p, std::string_view first, std::string_view last) const {
    return FoldEq(First(p), first) && FoldEq(Last(p), last);
  }

  Column first_, last_;
  TArray<TProfiled<W>> accounts_;
  std::unique_ptr<TRowTable> table_;
};

// Every ENT row by its identifier under the list lookup's comparison: answers the first in file order,
// as IndexOf would; with each row's identifier and names side by side.
template <class W>
class TIdIndex {
public:
  TIdIndex(const TColumnTable& ent, const TKeyRule& rule)
      : id_(ent[EntId].Entries()), first_(ent[EntFirst].Entries()), last_(ent[EntLast].Entries()), rule_(rule),
        table_(id_.size()) {
    const std::size_t rows = id_.size();
    named_ = RoomFor<TNamed<W>>(rows);
    std::uint64_t hashes[kBatch];
    for (std::size_t from = 0; from < rows; from += kBatch) {
      const std::size_t n = std::min(kBatch, rows - from);
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t g = from + i;
        named_.push_back({Stored<W>(id_, g), Stored<W>(first_, g), Stored<W>(last_, g)});
        hashes[i] = rule_(id_.Text(named_[g].Id));
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kNear < n) table_.PrefetchSlot(hashes[i + kNear]);
        const auto g = static_cast<std::uint32_t>(from + i);
        table_.InsertFirst(
            hashes[i], g, [&](std::uint32_t a) { return rule_.Same(Id(a), Id(g)); }, [](std::uint32_t) {});
      }
    }
  }

  JUMELOR_PREFETCHES void PrefetchSlot(std::uint64_t h) const noexcept { table_.PrefetchSlot(h); }
  std::uint32_t FirstTagged(std::uint64_t h) const noexcept { return table_.FirstTagged(h); }
  // The first row whose identifier equals `id`, given its hash and the row FirstTagged answered.
  std::uint32_t Confirm(std::uint32_t candidate, std::uint64_t h, std::string_view id) const {
    if (candidate == NoRow || rule_.Same(Id(candidate), id)) return candidate;
    return table_.Find(h, [&](std::uint32_t a) { return rule_.Same(Id(a), id); });
  }
  JUMELOR_PREFETCHES void PrefetchRow(std::uint32_t g) const noexcept {
    if (g != NoRow) Prefetch(&named_[g]);
  }
  JUMELOR_PREFETCHES void PrefetchTexts(std::uint32_t g) const noexcept {
    if (g == NoRow) return;
    Prefetch(id_.StartOf(named_[g].Id));
    Prefetch(first_.StartOf(named_[g].First));
  }
  std::string_view Id(std::uint32_t g) const noexcept { return id_.Text(named_[g].Id); }
  W IdWord(std::uint32_t g) const noexcept { return named_[g].Id; }
  std::string_view First(std::uint32_t g) const noexcept { return first_.Text(named_[g].First); }
  std::string_view Last(std::uint32_t g) const noexcept { return last_.Text(named_[g].Last); }

private:
  Column id_, first_, last_;
  const TKeyRule& rule_;
  TArray<TNamed<W>> named_;
  TRowTable table_;
};

// A linked account recorded under a guardian: slot 14 + Guardian of student Student gets its identifier
// (the ENT identifier column's entry of row Row, as that column stores it).
template <class W>
struct TGuardianFound {
  std::uint32_t Student;
  std::uint32_t Row;
  std::uint32_t Guardian;
  W Id;
};

// Follows the links of the accounts of students [from, to), in student order then link order, and adds
// to `found` every linked account that carries the names of one of the student's guardians. With
// `traced`, records there every link followed, found or not, placed or not.
template <class W>
void FollowLinks(const TColumnTable& students, const TColumnTable& ent, const TProfileIndex<W>& accounts,
                 const TIdIndex<W>& ids, const TKeyRule& rule, const std::uint32_t* account, std::size_t from,
                 std::size_t to, std::vector<TMatchTrace::Link>* traced, TPodArray<TGuardianFound<W>>& found) {
  const Column links[] = {ent[EntFirstLink].Entries(), ent[EntFirstLink + 1].Entries(), ent[EntFirstLink + 2].Entries(),
                          ent[EntLastLink].Entries()};
  Column guardianFirst[Guardians], guardianLast[Guardians];
  for (int n = 1; n <= Guardians; ++n) {
    guardianFirst[n - 1] = students[GuardianFirst(n)].Entries();
    guardianLast[n - 1] = students[GuardianLast(n)].Entries();
  }
  THashed items[4 * kBatch];
  std::uint32_t target[4 * kBatch];
  for (std::size_t start = from; start < to; start += kBatch) {
    const std::size_t end = std::min(to, start + kBatch);
    // The links of the batch's accounts, asked for ahead: the accounts lie anywhere in the ENT table.
    std::size_t n = 0;
    for (std::size_t s = start; s < end; ++s) {
      if (s + kAhead < end) accounts.PrefetchAccount(account[s + kAhead]);
      if (s + kNear < end && account[s + kNear] != NoRow) {
        const TProfiled<W>& ahead = accounts[account[s + kNear]];
        for (std::uint32_t k = 0; k < 4; ++k) Prefetch(links[k].StartOf(ahead.Links[k]));
      }
      const std::uint32_t a = account[s];
      if (a == NoRow) continue;
      const TProfiled<W>& acc = accounts[a];
      for (std::uint32_t k = 0; k < 4; ++k)
        if (!links[k].IsEmptyWord(acc.Links[k])) items[n++] = {static_cast<std::uint32_t>(s), k, rule(links[k].Text(acc.Links[k]))};
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) ids.PrefetchSlot(items[i + kAhead].Hash);
      target[i] = ids.FirstTagged(items[i].Hash);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) ids.PrefetchRow(target[i + kAhead]);
      if (i + kNear < n) ids.PrefetchTexts(target[i + kNear]);
      const std::uint32_t s = items[i].Row;
      const std::uint32_t k = items[i].Link;
      const std::uint32_t g = ids.Confirm(target[i], items[i].Hash, links[k].Text(accounts[account[s]].Links[k]));
      std::uint8_t placed = 0;
      if (g != NoRow) {
        // Guardian 5 too: the account has only four links, but any of them may be guardian 5's, and
        // without trying it slot 19 could never be filled.
        const std::string_view first = ids.First(g), last = ids.Last(g);
        for (std::uint32_t guardian = 0; guardian < Guardians; ++guardian) {
          if (FoldEq(last, guardianLast[guardian][s]) && FoldEq(first, guardianFirst[guardian][s])) {
            found.push_back({s, g, guardian + 1, ids.IdWord(g)});
            placed = static_cast<std::uint8_t>(guardian + 1);
            break;
          }
        }
      }
      if (traced != nullptr)
        traced->push_back({s, g == NoRow ? TMatchTrace::None : g, static_cast<std::uint8_t>(k), placed});
    }
  }
}

// Writes identifiers of the ENT column `from`, as it stores them, into the slots of `list`: straight into
// the list's offsets from the first identifier on, when the list can take them (a call each otherwise),
// so that a million slots cost a store each. A slot list nobody writes stays as it was.
template <class W>
class TSlotWriter {
public:
  TSlotWriter(TStringList& list, const TStringList& from) : list_(list), from_(from) {}
  void Put(std::size_t row, W word) {
    if constexpr (std::is_same_v<W, std::uint32_t>) {
      if (offsets_ == nullptr && !oneByOne_ && word != kNoOffset) {
        offsets_ = list_.OffsetsFor(from_);
        oneByOne_ = offsets_ == nullptr;
      }
      if (offsets_ != nullptr) {
        offsets_[row] = word;
        return;
      }
    }
    list_.PutWord(row, from_, word);
  }

private:
  TStringList& list_;
  const TStringList& from_;
  std::uint32_t* offsets_ = nullptr;
  bool oneByOne_ = false;
};

// The pieces students are matched in, one per core for a big table.
std::size_t MatchPieces(std::size_t rows) { return TPieces{0, 0}.For(rows / 16384); }

// Records into `trace` which ENT rows are of the profile, and the ENT row each export row matched.
template <class W>
void TraceAccounts(TMatchTrace* trace, const TProfileIndex<W>& accounts, const TArray<std::uint32_t>& account) {
  if (trace == nullptr) return;
  trace->Profiled.resize(accounts.size());
  for (std::uint32_t p = 0; p < accounts.size(); ++p) trace->Profiled[p] = accounts[p].Row;
  trace->Account.resize(account.size());
  for (std::size_t r = 0; r < account.size(); ++r)
    trace->Account[r] = account[r] == NoRow ? TMatchTrace::None : accounts[account[r]].Row;
}

// The student matching; writes the slots of `write` (the same table as `students`) when given, and
// records into `trace` when given.
template <class W>
std::size_t MatchStudentsBy(const TColumnTable& students, TColumnTable* write, const TColumnTable& ent,
                            const TKeyRule& rule, std::size_t rows, TMatchTrace* trace) {
  // The two indexes of the ENT table are built at once, one per core; the students are then matched in
  // pieces at once, and their slots written in order. An ENT table without rows matches nobody.
  std::unique_ptr<TProfileIndex<W>> accounts;
  std::unique_ptr<TIdIndex<W>> ids;
  auto* homonyms = trace != nullptr ? &trace->Homonyms : nullptr;
  InParallel(2, [&](std::size_t part) {
    if (part == 0) accounts = std::make_unique<TProfileIndex<W>>(ent, StudentProfile, true, homonyms);
    else ids = std::make_unique<TIdIndex<W>>(ent, rule);
  });
  phases::Mark("index des comptes ENT");

  TArray<std::uint32_t> account = RoomFor<std::uint32_t>(rows);
  account.resize(rows);
  const std::size_t parts = MatchPieces(rows);
  const auto piece = [&](std::size_t j) { return rows / parts * j; };
  const auto pieceEnd = [&](std::size_t j) { return j + 1 == parts ? rows : rows / parts * (j + 1); };
  const Column first = students[StuFirst].Entries(), last = students[StuLast].Entries();
  std::vector<TPodArray<TGuardianFound<W>>> guardians(parts);
  const bool traceLinks = trace != nullptr && trace->WithLinks;
  std::vector<std::vector<TMatchTrace::Link>> traced(traceLinks ? parts : 0);
  InParallel(parts, [&](std::size_t j) {
    // Room for a guardian a student to begin with, in a block of its own: freed, whichever thread
    // filled it, it goes back to the system or serves the next block.
    guardians[j].reserve(pieceEnd(j) - piece(j));
    // A batch's accounts found, then their links followed at once: the accounts and their ENT lines,
    // just read for the names, are still in the cache for the links.
    for (std::size_t from = piece(j); from < pieceEnd(j); from += kBatch) {
      const std::size_t to = std::min(pieceEnd(j), from + kBatch);
      accounts->FindAll(first, last, from, to, account.data());
      FollowLinks(students, ent, *accounts, *ids, rule, account.data(), from, to, traceLinks ? &traced[j] : nullptr,
                  guardians[j]);
    }
  });
  phases::Mark("comptes des élèves et rattachés");
  if (trace != nullptr) {
    TraceAccounts(trace, *accounts, account);
    // Pieces in student order: end to end, the links are in the order the merge follows them.
    for (const std::vector<TMatchTrace::Link>& links : traced)
      trace->Links.insert(trace->Links.end(), links.begin(), links.end());
    trace->Recorded = true;
  }

  // The identifiers as the side arrays hold them: the ENT column is not read again.
  std::size_t matched = 0;
  for (std::size_t s = 0; s < rows; ++s) matched += account[s] != NoRow;
  if (write == nullptr) return matched;
  TSlotWriter<W> id((*write)[StuId], ent[EntId]);
  for (std::size_t s = 0; s < rows; ++s)
    if (account[s] != NoRow) id.Put(s, (*accounts)[account[s]].Id);
  // In student order, then link order, as the scan does: a later link replaces an earlier one.
  std::vector<TSlotWriter<W>> slots;
  for (int n = 1; n <= Guardians; ++n) slots.emplace_back((*write)[GuardianId(n)], ent[EntId]);
  for (const TPodArray<TGuardianFound<W>>& found : guardians)
    for (std::size_t i = 0; i < found.size(); ++i) slots[found[i].Guardian - 1].Put(found[i].Student, found[i].Id);
  return matched;
}

template <class W>
std::size_t MatchTeachersBy(const TColumnTable& teachers, TColumnTable* write, const TColumnTable& ent,
                            std::size_t rows, TMatchTrace* trace) {
  const TProfileIndex<W> accounts(ent, TeacherProfile, false, trace != nullptr ? &trace->Homonyms : nullptr);
  TArray<std::uint32_t> account = RoomFor<std::uint32_t>(rows);
  account.resize(rows);
  accounts.FindAll(teachers[TeaFirst].Entries(), teachers[TeaLast].Entries(), 0, rows, account.data());
  if (trace != nullptr) {
    TraceAccounts(trace, accounts, account);
    trace->Recorded = true;
  }
  std::size_t matched = 0;
  std::optional<TSlotWriter<W>> id;
  if (write != nullptr) id.emplace((*write)[TeaId], ent[EntId]);
  for (std::size_t t = 0; t < rows; ++t) {
    if (account[t] == NoRow) continue;
    ++matched;
    if (id) id->Put(t, accounts[account[t]].Id);
  }
  return matched;
}

// --- Lines -----------------------------------------------------------------------------------------

// Whether no entry of `c` can hold a CR or a LF: a list of offsets cannot, nor a list of empty entries.
bool WithoutBreaks(const Column& c) noexcept { return c.Rule() != TEntryRule::Word || c.Address(0) == nullptr; }

// Writes rows [from, to) of `fields` joined by ";", each followed by CR LF, at `at` of `out`, as long as
// they fit before `end`; records where each line starts in `offsets` (line r + 1 for row r). Answers the
// first row not written (`to` once all are) and where the next would go.
struct TWritten {
  std::size_t Row;
  std::size_t At;
};
TWritten WriteRows(const std::vector<Column>& fields, std::size_t from, std::size_t to, char* out, std::size_t at,
                   std::size_t end, TOffsets& offsets) {
  for (std::size_t r = from; r < to; ++r) {
    // Nineteen columns read side by side are more streams than the processor follows by itself; and
    // identifiers in the slots point all over the ENT text. Entries are asked for well ahead (sixteen
    // share a cache line), then, once they are in, the bytes they point to.
    if (r % 8 == 0 && r + 2 * kAhead < to)
      for (const Column& c : fields) {
        Prefetch(c.Address(r + 2 * kAhead));
        Prefetch(c.LineAddress(r + 2 * kAhead));
      }
    if (r + kAhead < to)
      for (const Column& c : fields) Prefetch(c.Start(r + kAhead));
    std::size_t need = fields.size() + 1;
    std::string_view values[StudentLists];
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].IsEmpty(r)) continue;
      values[f] = fields[f][r];
      need += values[f].size();
    }
    if (at + need > end) return {r, at};
    // Past 4 GiB the lines are held as words (see JoinLines), and these offsets no longer serve.
    offsets[r + 1] = static_cast<std::uint32_t>(at);
    char* w = out + at;
    w = PutBytes(w, values[0]);
    for (std::size_t f = 1; f < fields.size(); ++f) {
      *w++ = ';';
      w = PutBytes(w, values[f]);
    }
    *w++ = '\r';
    *w++ = '\n';
    at = static_cast<std::size_t>(w - out);
  }
  return {to, at};
}

// The header, then row r of every field joined by ";", as lines of text. The lines are written, each
// followed by CR LF, into one text which is thus exactly the merged file's bytes: the list points into
// it, and saving the list writes it as it is.
TStringList JoinLines(std::string_view header, const std::vector<Column>& fields) {
  const std::size_t rows = fields.front().size();
  const auto lineLength = [&fields](std::size_t r) {
    std::size_t n = fields.size() - 1;
    for (const Column& c : fields) n += c[r].size();
    return n;
  };

  // The rows in pieces written at once, each from where lines sampled over the whole table foretell
  // that its lines will start, with a thirty-second to spare; the pieces are then moved end to end.
  // Room never written costs no memory. Should a piece outgrow its room, all are written again.
  constexpr std::size_t kSample = 1024;
  constexpr std::size_t kSpare = std::size_t{64} << 10;
  const std::size_t stride = std::max<std::size_t>(1, rows / kSample);
  std::size_t sampled = 0, samples = 0;
  for (std::size_t r = 0; r < rows; r += stride, ++samples) sampled += lineLength(r) + 2;
  const std::size_t average = rows == 0 ? 0 : sampled / samples + 1;
  const std::size_t parts = TPieces{0, 0}.For(rows / 65536);
  std::vector<std::size_t> firstRow(parts + 1), start(parts + 1);
  start[0] = header.size() + 2;
  for (std::size_t j = 0; j <= parts; ++j) firstRow[j] = rows / parts * j;
  firstRow[parts] = rows;
  for (std::size_t j = 1; j <= parts; ++j)
    start[j] = start[j - 1] + average * (firstRow[j] - firstRow[j - 1]) / 32 * 33 + kSpare;
  std::shared_ptr<TText> text = TText::WithRoom(start[parts] + average * (rows - firstRow[parts - 1]) / 2 + kSpare);
  // Values holding a line break would cut the merged lines anew: their lines are then held as words.
  bool breaks = false;
  for (const Column& c : fields) breaks = breaks || !WithoutBreaks(c);

  TOffsets offsets;
  offsets.resize_uninitialized(rows + 1);
  offsets[0] = 0;
  std::memcpy(text->Room(), header.data(), header.size());
  std::memcpy(text->Room() + header.size(), "\r\n", 2);
  std::vector<TWritten> written(parts);
  InParallel(parts, [&](std::size_t j) {
    const std::size_t end = j + 1 == parts ? text->Capacity() : start[j + 1];
    written[j] = WriteRows(fields, firstRow[j], firstRow[j + 1], text->Room(), start[j], end, offsets);
  });

  // End to end: each piece moved down after the one before, its line starts with it. Should a piece
  // have outgrown its room, the lines are all written again one after the other, the text growing (and
  // moving) as they need.
  std::size_t at = start[0];
  bool fitted = true;
  for (std::size_t j = 0; j < parts; ++j) fitted = fitted && written[j].Row == firstRow[j + 1];
  if (fitted) {
    for (std::size_t j = 0; j < parts; ++j) {
      const std::size_t length = written[j].At - start[j];
      if (at != start[j]) {
        std::memmove(text->Room() + at, text->Room() + start[j], length);
        for (std::size_t line = firstRow[j] + 1; line <= firstRow[j + 1]; ++line)
          offsets[line] = static_cast<std::uint32_t>(offsets[line] - start[j] + at);
      }
      at += length;
    }
  } else {
    for (TWritten next{0, at}; next.Row < rows;) {
      next = WriteRows(fields, next.Row, rows, text->Room(), at, text->Capacity(), offsets);
      at = next.At;
      if (next.Row < rows) text->Grow(text->Capacity() / 2 * 3 + lineLength(next.Row) + kSpare, at);
    }
  }
  text->Seal(0, at);

  TStringList lines;
  bool cut = false;
  if (breaks) {
    for (const Column& c : fields)
      if (!WithoutBreaks(c))
        for (std::size_t r = 0; r < rows && !cut; ++r) cut = c[r].find_first_of("\r\n") != std::string_view::npos;
  }
  if (!cut && at < kNoOffset) {
    lines.Adopt(text, TEntryRule::Line, std::move(offsets), rows + 1);
    lines.MarkSavedForm();
    return lines;
  }
  // Lines as views of the same text, less their CR LF.
  const TextBlock shared = text;
  lines.Reserve(rows + 1);
  lines.AddShared(std::string_view(shared->data(), header.size()), shared);
  for (std::size_t r = 0, from = header.size() + 2; r < rows; ++r) {
    const std::size_t n = lineLength(r);
    lines.AddShared(std::string_view(shared->data() + from, n), shared);
    from += n + 2;
  }
  return lines;
}

}  // namespace

// --- Students --------------------------------------------------------------------------------------

namespace {

std::size_t MatchStudentsInto(const TColumnTable& students, TColumnTable* write, const TColumnTable& ent,
                              const CodePage& cp, TMatchTrace* trace) {
  const std::size_t rows = CheckedRows(students, StudentLists, "élèves");
  CheckedRows(ent, EntLists, "ENT");
  if (trace != nullptr) {
    trace->Homonyms.clear();
    trace->Links.clear();
  }
  const TKeyRule rule(cp);
  const bool offsets = OffsetsOfOneText({ent[EntId].Entries(), ent[EntProfile].Entries(), ent[EntFirst].Entries(),
                                         ent[EntLast].Entries(), ent[EntFirstLink].Entries(),
                                         ent[EntFirstLink + 1].Entries(), ent[EntFirstLink + 2].Entries(),
                                         ent[EntLastLink].Entries()});
  return offsets ? MatchStudentsBy<std::uint32_t>(students, write, ent, rule, rows, trace)
                 : MatchStudentsBy<TEntry>(students, write, ent, rule, rows, trace);
}

std::size_t MatchTeachersInto(const TColumnTable& teachers, TColumnTable* write, const TColumnTable& ent,
                              TMatchTrace* trace) {
  const std::size_t rows = CheckedRows(teachers, TeacherLists, "professeurs");
  CheckedRows(ent, EntLists, "ENT");
  if (trace != nullptr) {
    trace->Homonyms.clear();
    trace->Links.clear();
  }
  return OffsetsOfOneText({ent[EntFirst].Entries(), ent[EntLast].Entries()})
             ? MatchTeachersBy<std::uint32_t>(teachers, write, ent, rows, trace)
             : MatchTeachersBy<TEntry>(teachers, write, ent, rows, trace);
}

}  // namespace

std::size_t MatchStudents(TColumnTable& students, const TColumnTable& ent, const CodePage& cp, TMatchTrace* trace) {
  return MatchStudentsInto(students, &students, ent, cp, trace);
}

TMatchTrace TraceStudents(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp, bool withLinks) {
  TMatchTrace trace;
  trace.WithLinks = withLinks;
  MatchStudentsInto(students, nullptr, ent, cp, &trace);
  return trace;
}

std::size_t MatchStudentsLiteral(TColumnTable& students, const TColumnTable& ent, const CodePage& cp) {
  const std::size_t rows = CheckedRows(students, StudentLists, "élèves");
  const std::size_t entRows = CheckedRows(ent, EntLists, "ENT");
  std::size_t matched = 0;
  for (std::size_t s = 0; s < rows; ++s) {
    for (std::size_t e = 0; e < entRows; ++e) {
      if (!FoldedEqual(ent[EntProfile].Get(e), StudentProfile) ||
          !FoldedEqual(ent[EntFirst].Get(e), students[StuFirst].Get(s)) ||
          !FoldedEqual(ent[EntLast].Get(e), students[StuLast].Get(s)))
        continue;
      ++matched;
      students[StuId].PutFrom(s, ent[EntId], e);
      for (int k = EntFirstLink; k <= EntLastLink; ++k) {
        const std::string_view link = ent[k].Get(e);
        if (link.empty()) continue;
        const int found = ent[EntId].IndexOf(link, cp);
        if (found < 0) continue;
        const auto g = static_cast<std::size_t>(found);
        for (int n = 1; n <= Guardians; ++n) {
          if (FoldedEqual(ent[EntLast].Get(g), students[GuardianLast(n)].Get(s)) &&
              FoldedEqual(ent[EntFirst].Get(g), students[GuardianFirst(n)].Get(s))) {
            students[GuardianId(n)].PutFrom(s, ent[EntId], g);
            break;
          }
        }
      }
      break;
    }
  }
  return matched;
}

// --- Teachers --------------------------------------------------------------------------------------

std::size_t MatchTeachers(TColumnTable& teachers, const TColumnTable& ent, TMatchTrace* trace) {
  return MatchTeachersInto(teachers, &teachers, ent, trace);
}

TMatchTrace TraceTeachers(const TColumnTable& teachers, const TColumnTable& ent) {
  TMatchTrace trace;
  MatchTeachersInto(teachers, nullptr, ent, &trace);
  return trace;
}

std::size_t MatchTeachersLiteral(TColumnTable& teachers, const TColumnTable& ent) {
  const std::size_t rows = CheckedRows(teachers, TeacherLists, "professeurs");
  const std::size_t entRows = CheckedRows(ent, EntLists, "ENT");
  std::size_t matched = 0;
  for (std::size_t t = 0; t < rows; ++t) {
    for (std::size_t e = 0; e < entRows; ++e) {
      if (FoldedEqual(ent[EntProfile].Get(e), TeacherProfile) &&
          FoldedEqual(ent[EntFirst].Get(e), teachers[TeaFirst].Get(t)) &&
          FoldedEqual(ent[EntLast].Get(e), teachers[TeaLast].Get(t))) {
        ++matched;
        teachers[TeaId].PutFrom(t, ent[EntId], e);
        break;
      }
    }
  }
  return matched;
}

// --- Merged lines ------------------------------------------------------------------------------------

TStringList BuildStudentLines(const TColumnTable& students) {
  CheckedRows(students, StudentLists, "élèves");
  std::vector<Column> fields = {students[StuId].Entries(), students[StuLast].Entries(),
                                students[StuFirst].Entries(), students[StuBirth].Entries()};
  for (int n = 1; n <= Guardians; ++n) {
    fields.push_back(students[GuardianLast(n)].Entries());
    fields.push_back(students[GuardianFirst(n)].Entries());
    fields.push_back(students[GuardianId(n)].Entries());
  }
  return JoinLines(StudentHeader, fields);
}

TStringList BuildTeacherLines(const TColumnTable& teachers) {
  CheckedRows(teachers, TeacherLists, "professeurs");
  return JoinLines(TeacherHeader,
                   {teachers[TeaId].Entries(), teachers[TeaLast].Entries(), teachers[TeaFirst].Entries()});
}

}  // namespace jumelor
