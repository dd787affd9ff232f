#include "merge/merge.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/fields.h"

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

using Column = std::span<const std::string_view>;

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
// taken in huge pages, it comes almost free. So every sizeable working array is laid on 2 MiB
// boundaries and the kernel is asked for huge pages before anything touches it.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void AdviseHuge([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) noexcept {
#ifdef MADV_HUGEPAGE
  ::madvise(p, n, MADV_HUGEPAGE);  // only advice: refused, the memory simply comes in small pages
#endif
}

template <class T>
struct THugeAllocator {
  using value_type = T;
  THugeAllocator() = default;
  template <class U>
  THugeAllocator(const THugeAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePage / 2) return std::allocator<T>().allocate(n);
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p == nullptr) throw std::bad_alloc();
    AdviseHuge(p, rounded);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kHugePage / 2) std::allocator<T>().deallocate(p, n);
    else std::free(p);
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
  explicit TKeyRule(const CodePage& cp) : cp_(cp), bytes_(cp.Sbcs()) {
    // Most identifiers are plain ASCII, whose key, when the code page keys ASCII as its small
    // letters, can be hashed straight from the text without building it. Checked, not assumed.
    std::string ascii(128, '\0');
    for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
    std::string lower = ascii;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    asciiIsLower_ = cp.LookupKey(ascii) == lower;
  }

  std::uint64_t operator()(std::string_view text) const {
    if (bytes_ != nullptr) return SingleByte(text);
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

  // cp.SameText(a, b), two plain ASCII texts compared in place when their key is their small letters.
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
    return cp_.SameText(a, b);
  }

private:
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
    const unsigned char* key = bytes_->KeyByte;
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
  const SingleByteTable* bytes_;
  bool asciiIsLower_ = false;
};

// --- An open-addressing table of row numbers ------------------------------------------------------

// How many items ahead the batched loops ask for the memory they will need. Big tables live far
// beyond the caches, and a run that waits for each row in turn spends most of its time waiting;
// asking early lets many reads travel at once.
// Loops over rows scattered through big columns ask for the memory of the item kAhead places further
// on, always at an address they can read from a sequential array, never one that must arrive first.
constexpr std::size_t kAhead = 32;

void Prefetch(const void* p) noexcept { __builtin_prefetch(p); }

// column[rowOf(i)] for i in 0..n-1, an empty view where rowOf answers NoRow.
template <class RowOf>
TArray<std::string_view> Gather(Column column, std::size_t n, RowOf rowOf) {
  TArray<std::string_view> out = Filled<std::string_view>(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      if (const std::uint32_t r = rowOf(i + kAhead); r != NoRow) Prefetch(&column[r]);
    if (const std::uint32_t r = rowOf(i); r != NoRow) out[i] = column[r];
  }
  return out;
}

// Asks for the bytes of texts[i + kAhead].
void PrefetchText(const TArray<std::string_view>& texts, std::size_t i) noexcept {
  if (i + kAhead < texts.size()) Prefetch(texts[i + kAhead].data());
}

// Rows by hash; equality of the texts behind the rows is decided by the caller. Keeps, of rows that
// compare equal, only the first inserted, so inserting in file order makes Find answer the first row.
class TRowTable {
public:
  TRowTable() = default;
  explicit TRowTable(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    slots_ = Filled(cap, Slot{0, NoRow});
    mask_ = cap - 1;
  }

  // The row of the first entry on h's probe chain that `same` accepts, or NoRow.
  template <class Same>
  std::uint32_t Find(std::uint64_t h, Same same) const {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == NoRow) return NoRow;
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

  // For each hash, the row of the first entry on its chain with the same tag, or NoRow: what Find
  // answers whenever that row turns out equal, which the caller checks.
  TArray<std::uint32_t> FirstCandidates(const TArray<std::uint64_t>& hashes) const {
    TArray<std::uint32_t> out = Filled<std::uint32_t>(hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      if (i + kAhead < hashes.size()) PrefetchSlot(hashes[i + kAhead]);
      out[i] = FirstTagged(hashes[i]);
    }
    return out;
  }

  // Adds `row` unless a row that `same` accepts is already there.
  template <class Same>
  void InsertFirst(std::uint64_t h, std::uint32_t row, Same same) {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.row == NoRow) {
        s = Slot{tag, row};
        return;
      }
      if (s.tag == tag && same(s.row)) return;
    }
  }

  void PrefetchSlot(std::uint64_t h) const noexcept { Prefetch(&slots_[h & mask_]); }

private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t row;
  };
  static std::uint32_t Tag(std::uint64_t h) noexcept { return static_cast<std::uint32_t>(h >> 32); }
  std::uint32_t FirstTagged(std::uint64_t h) const noexcept {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == NoRow || s.tag == tag) return s.row;
    }
  }

  TArray<Slot> slots_;
  std::size_t mask_ = 0;
};

// --- Finding accounts by names ----------------------------------------------------------------------

// The ENT accounts of one profile by (first name, last name), folded: answers the first such row in
// file order, as a scan from the top would.
class TNameIndex {
public:
  TNameIndex(const TColumnTable& ent, std::string_view profile)
      : first_(ent[EntFirst].Entries()), last_(ent[EntLast].Entries()) {
    const Column profiles = ent[EntProfile].Entries();
    // Room for every row; pages never touched cost nothing.
    TArray<std::uint32_t> accounts = RoomFor<std::uint32_t>(profiles.size());
    TArray<std::uint64_t> hashes = RoomFor<std::uint64_t>(profiles.size());
    for (std::uint32_t e = 0; e < profiles.size(); ++e) {
      if (!FoldEq(profiles[e], profile)) continue;
      accounts.push_back(e);
      hashes.push_back(HashNames(first_[e], last_[e]));
    }
    table_ = TRowTable(accounts.size());
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      if (i + kAhead < accounts.size()) table_.PrefetchSlot(hashes[i + kAhead]);
      const std::uint32_t e = accounts[i];
      table_.InsertFirst(hashes[i], e, [&](std::uint32_t r) { return Same(r, first_[e], last_[e]); });
    }
  }

  // For each row of `first` and `last`, the account it matches or NoRow.
  TArray<std::uint32_t> FindAll(Column first, Column last) const {
    const std::size_t n = first.size();
    TArray<std::uint64_t> hashes = Filled<std::uint64_t>(n);
    for (std::size_t i = 0; i < n; ++i) hashes[i] = HashNames(first[i], last[i]);
    TArray<std::uint32_t> found = table_.FirstCandidates(hashes);
    const auto rowOf = [&found](std::size_t j) { return found[j]; };
    const TArray<std::string_view> candFirst = Gather(first_, n, rowOf), candLast = Gather(last_, n, rowOf);
    for (std::size_t i = 0; i < n; ++i) {
      PrefetchText(candFirst, i);
      PrefetchText(candLast, i);
      if (found[i] == NoRow || (FoldEq(candFirst[i], first[i]) && FoldEq(candLast[i], last[i]))) continue;
      // Equal tags, different names: the rest of the chain decides.
      found[i] = table_.Find(hashes[i], [&](std::uint32_t r) { return Same(r, first[i], last[i]); });
    }
    return found;
  }

private:
  bool Same(std::uint32_t r, std::string_view first, std::string_view last) const {
    return FoldEq(first_[r], first) && FoldEq(last_[r], last);
  }

  Column first_;
  Column last_;
  TRowTable table_;
};

// --- Following links -----------------------------------------------------------------------------------

// A link of a student's account to follow: its text, then the ENT row it names.
struct TLink {
  std::string_view Id;
  std::uint32_t Student;
  std::uint32_t Row;
};

// Finds, for every link, the first ENT row whose identifier equals it under cp.SameText, as IndexOf
// would, or NoRow.
void ResolveLinks(TArray<TLink>& links, Column ids, const CodePage& cp) {
  const TKeyRule rule(cp);
  const std::size_t rows = ids.size();
  TArray<std::uint64_t> idHashes = Filled<std::uint64_t>(rows);
  for (std::size_t g = 0; g < rows; ++g) idHashes[g] = rule(ids[g]);
  TRowTable table(rows);
  for (std::uint32_t g = 0; g < rows; ++g) {
    if (g + kAhead < rows) table.PrefetchSlot(idHashes[g + kAhead]);
    table.InsertFirst(idHashes[g], g, [&](std::uint32_t r) { return rule.Same(ids[r], ids[g]); });
  }

  const std::size_t n = links.size();
  TArray<std::uint64_t> linkHashes = Filled<std::uint64_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) Prefetch(links[i + kAhead].Id.data());
    linkHashes[i] = rule(links[i].Id);
  }
  const TArray<std::uint32_t> found = table.FirstCandidates(linkHashes);
  const TArray<std::string_view> candidates = Gather(ids, n, [&found](std::size_t j) { return found[j]; });
  for (std::size_t i = 0; i < n; ++i) {
    PrefetchText(candidates, i);
    if (i + kAhead < n) Prefetch(links[i + kAhead].Id.data());
    TLink& link = links[i];
    link.Row = found[i];
    if (found[i] == NoRow || rule.Same(candidates[i], link.Id)) continue;
    link.Row = table.Find(linkHashes[i], [&](std::uint32_t r) { return rule.Same(ids[r], link.Id); });
  }
}

// --- Lines -----------------------------------------------------------------------------------------

// Copies `v` to `out` and answers the end; most values are short, copied in at most two overlapping
// moves instead of a call each.
char* Put(char* out, std::string_view v) noexcept {
  const char* p = v.data();
  const std::size_t n = v.size();
  if (n >= 8 && n <= 16) {
    const std::uint64_t head = Load8(p), tail = Load8(p + n - 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    const std::uint32_t head = Load4(p), tail = Load4(p + n - 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    out[0] = p[0];
    out[n / 2] = p[n / 2];
    out[n - 1] = p[n - 1];
  } else if (n > 16) {
    std::memcpy(out, p, n);
  }
  return out + n;
}

// The header, then row r of every field joined by ";", as lines of text. The lines are written into a
// few big blocks and handed over as views of them (so a value holding any byte, even a line break,
// stays inside its line), in one pass over the fields.
TStringList JoinLines(std::string_view header, const std::vector<Column>& fields) {
  constexpr std::size_t kMaxBlock = 8 << 20;
  const std::size_t rows = fields.front().size();
  const auto lineLength = [&fields](std::size_t r) {
    std::size_t n = fields.size() - 1;
    for (const Column& c : fields) n += c[r].size();
    return n;
  };

  TStringList lines;
  lines.Reserve(rows + 1);
  std::shared_ptr<std::string> block;
  char* out = nullptr;
  std::size_t room = 0;
  // A block for the lines still to come, as their length so far foretells, and at least `need` bytes.
  const auto newBlock = [&](std::size_t need, std::size_t written, std::size_t done) {
    const std::size_t guess = done == 0 ? need * (rows + 1) : written / done * (rows + 1 - done) * 21 / 20;
    const std::size_t size = std::max(need, std::min(kMaxBlock, guess + 64));
    block = std::make_shared<std::string>();
    block->reserve(size);
    if (size >= kHugePage) {
      // The part of the block that whole huge pages can hold.
      const auto at = reinterpret_cast<std::uintptr_t>(block->data());
      const std::uintptr_t from = (at + kHugePage - 1) & ~(kHugePage - 1), to = (at + size) & ~(kHugePage - 1);
      if (to > from) AdviseHuge(reinterpret_cast<void*>(from), to - from);
    }
    block->resize(size);
    out = block->data();
    room = size;
  };

  std::size_t written = 0;
  newBlock(std::max(header.size(), rows > 0 ? lineLength(0) : 0), 0, 0);
  lines.AddShared(std::string_view(out, header.size()), block);
  out = Put(out, header);
  room -= header.size();
  written += header.size();
  for (std::size_t r = 0; r < rows; ++r) {
    // Nineteen columns read side by side are more streams than the processor follows by itself; and
    // identifiers in the slots point all over the ENT text. Entries are asked for well ahead (four
    // share a cache line), then, once they are in, the bytes they point to.
    if (r % 4 == 0 && r + 2 * kAhead < rows)
      for (const Column& c : fields) Prefetch(&c[r + 2 * kAhead]);
    if (r + kAhead < rows)
      for (const Column& c : fields) Prefetch(c[r + kAhead].data());
    const std::size_t n = lineLength(r);
    if (n > room) newBlock(n, written, r + 1);
    char* const start = out;
    out = Put(out, fields[0][r]);
    for (std::size_t f = 1; f < fields.size(); ++f) {
      *out++ = ';';
      out = Put(out, fields[f][r]);
    }
    lines.AddShared(std::string_view(start, n), block);
    room -= n;
    written += n;
  }
  return lines;
}

}  // namespace

// --- Students --------------------------------------------------------------------------------------

std::size_t MatchStudents(TColumnTable& students, const TColumnTable& ent, const CodePage& cp) {
  CheckedRows(students, StudentLists, "élèves");
  CheckedRows(ent, EntLists, "ENT");

  // The work runs in passes over all students rather than student by student: each pass reads one
  // step further (the account, its links, the linked accounts), and within a pass the reads overlap.
  // An ENT table without rows simply matches nobody: every student is written unmatched.
  const TArray<std::uint32_t> account =
      TNameIndex(ent, StudentProfile).FindAll(students[StuFirst].Entries(), students[StuLast].Entries());

  std::size_t matched = 0;
  // Room for four links per student; pages never touched cost nothing.
  TArray<TLink> links = RoomFor<TLink>(account.size() * (EntLastLink - EntFirstLink + 1));
  Column linkColumns[EntLastLink - EntFirstLink + 1];
  for (int k = EntFirstLink; k <= EntLastLink; ++k) linkColumns[k - EntFirstLink] = ent[k].Entries();
  const Column entIds = ent[EntId].Entries();
  for (std::uint32_t s = 0; s < account.size(); ++s) {
    if (s + kAhead < account.size())
      if (const std::uint32_t ahead = account[s + kAhead]; ahead != NoRow) {
        Prefetch(&entIds[ahead]);
        for (const Column& c : linkColumns) Prefetch(&c[ahead]);
      }
    const std::uint32_t e = account[s];
    if (e == NoRow) continue;
    ++matched;
    students[StuId].PutFrom(s, ent[EntId], e);
    for (const Column& c : linkColumns)
      if (!c[e].empty()) links.push_back({c[e], s, NoRow});
  }
  if (links.empty()) return matched;

  ResolveLinks(links, ent[EntId].Entries(), cp);
  const auto rowOf = [&links](std::size_t j) { return links[j].Row; };
  const TArray<std::string_view> first = Gather(ent[EntFirst].Entries(), links.size(), rowOf);
  const TArray<std::string_view> last = Gather(ent[EntLast].Entries(), links.size(), rowOf);
  Column guardianFirst[Guardians], guardianLast[Guardians];
  for (int n = 1; n <= Guardians; ++n) {
    guardianFirst[n - 1] = students[GuardianFirst(n)].Entries();
    guardianLast[n - 1] = students[GuardianLast(n)].Entries();
  }
  // In student order, then link order, as the scan does: a later link replaces an earlier one.
  for (std::size_t i = 0; i < links.size(); ++i) {
    PrefetchText(first, i);
    PrefetchText(last, i);
    if (i + kAhead < links.size() && links[i + kAhead].Row != NoRow) Prefetch(&entIds[links[i + kAhead].Row]);
    const TLink& link = links[i];
    if (link.Row == NoRow) continue;
    // Guardian 5 too: the account has only four links, but any of them may be guardian 5's, and
    // without trying it slot 19 could never be filled.
    for (int n = 0; n < Guardians; ++n) {
      if (FoldEq(last[i], guardianLast[n][link.Student]) && FoldEq(first[i], guardianFirst[n][link.Student])) {
        students[GuardianId(n + 1)].PutFrom(link.Student, ent[EntId], link.Row);
        break;
      }
    }
  }
  return matched;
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

std::size_t MatchTeachers(TColumnTable& teachers, const TColumnTable& ent) {
  CheckedRows(teachers, TeacherLists, "professeurs");
  CheckedRows(ent, EntLists, "ENT");
  const TArray<std::uint32_t> account =
      TNameIndex(ent, TeacherProfile).FindAll(teachers[TeaFirst].Entries(), teachers[TeaLast].Entries());
  std::size_t matched = 0;
  for (std::size_t t = 0; t < account.size(); ++t) {
    if (account[t] == NoRow) continue;
    ++matched;
    teachers[TeaId].PutFrom(t, ent[EntId], account[t]);
  }
  return matched;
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
