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
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "os/os.h"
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
};

// --- Reading ahead -----------------------------------------------------------------------------------

// Big tables live far beyond the caches, and a loop that waits for each row in turn spends most of
// its time waiting (on this kind of machine a read from far memory takes as long as a hundred simple
// steps of a loop). So the loops below ask for the memory of the item kAhead places further on, at an
// address they read from an array of their own, and for the bytes that item points to kNear places
// further on, long after the item itself was asked for.
constexpr std::size_t kAhead = 64;
constexpr std::size_t kNear = 16;

void Prefetch(const void* p) noexcept { __builtin_prefetch(p); }

// Asks for the entries of `columns` at row r + 2 * kAhead, once per cache line of entries: columns read
// side by side are more streams than the processor follows by itself.
void PrefetchRows(std::span<const Column> columns, std::size_t r, std::size_t rows) noexcept {
  if (r % 4 == 0 && r + 2 * kAhead < rows)
    for (const Column& c : columns) Prefetch(c.Address(r + 2 * kAhead));
}

// --- An open-addressing table of row numbers ------------------------------------------------------

// Numbers (rows, or positions in a list of accounts) by hash; equality of what lies behind them is
// decided by the caller. Keeps, of numbers that compare equal, only the first inserted, so inserting
// in file order makes Find answer the first in file order.
class TRowTable {
public:
  explicit TRowTable(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    slots_ = Filled(cap, Slot{0, NoRow});
    mask_ = cap - 1;
  }

  // The number of the first entry on h's probe chain that `same` accepts, or NoRow.
  template <class Same>
  std::uint32_t Find(std::uint64_t h, Same same) const {
    const std::uint32_t tag = Tag(h);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == NoRow) return NoRow;
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

  // For i in 0..n-1, the number of the first entry on hashOf(i)'s chain with the same tag, or NoRow:
  // what Find answers whenever that entry turns out equal, which the caller checks.
  template <class HashOf>
  TArray<std::uint32_t> FirstCandidates(std::size_t n, HashOf hashOf) const {
    TArray<std::uint32_t> out = RoomFor<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) PrefetchSlot(hashOf(i + kAhead));
      out.push_back(FirstTagged(hashOf(i)));
    }
    return out;
  }

  // Adds every i in 0..n-1, in order, under hashOf(i), unless an entry that same(entry, i) accepts is
  // already there.
  template <class HashOf, class Same>
  void InsertAllFirst(std::size_t n, HashOf hashOf, Same same) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i + kAhead < n) PrefetchSlot(hashOf(i + kAhead));
      const std::uint64_t h = hashOf(i);
      const std::uint32_t tag = Tag(h);
      for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
        Slot& s = slots_[at];
        if (s.row == NoRow) {
          s = Slot{tag, i};
          break;
        }
        if (s.tag == tag && same(s.row, i)) break;
      }
    }
  }

private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t row;
  };
  static std::uint32_t Tag(std::uint64_t h) noexcept { return static_cast<std::uint32_t>(h >> 32); }
  void PrefetchSlot(std::uint64_t h) const noexcept { Prefetch(&slots_[h & mask_]); }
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

// --- One pass over the ENT table ----------------------------------------------------------------------

// What a link's target is checked by, side by side in memory rather than in three columns. Entries are
// kept as the columns store them (a word each) and read back through their columns.
struct TAccount {
  TEntry Id, First, Last;
};

// An account of the profile a merge looks for.
struct TProfiled {
  TEntry First, Last;
  std::uint32_t Row;
};

using TLinks = std::array<TEntry, EntLastLink - EntFirstLink + 1>;

// Everything a merge needs of the ENT table, gathered in one pass in file order: the accounts of the
// profile with their names (and, for the students, their links), and, when links are to be followed,
// every row's identifier and names with the hash of its identifier.
struct TEntScan {
  TEntScan(const TColumnTable& ent, std::string_view profile, const TKeyRule* followLinks) {
    id = ent[EntId].Entries();
    const Column prof = ent[EntProfile].Entries();
    first = ent[EntFirst].Entries();
    last = ent[EntLast].Entries();
    for (int k = EntFirstLink; k <= EntLastLink; ++k) links[k - EntFirstLink] = ent[k].Entries();
    const Column read[] = {id, prof, first, last, links[0], links[1], links[2], links[3]};
    const std::size_t rows = id.size();

    // Room for every row; pages never touched cost nothing.
    Profiled = RoomFor<TProfiled>(rows);
    NameHashes = RoomFor<std::uint64_t>(rows);
    if (followLinks) {
      Accounts = RoomFor<TAccount>(rows);
      IdHashes = RoomFor<std::uint64_t>(rows);
      Links = RoomFor<TLinks>(rows);
    }
    for (std::uint32_t g = 0; g < rows; ++g) {
      PrefetchRows(std::span(read).first(followLinks ? 8 : 4), g, rows);
      if (followLinks) {
        Accounts.push_back({id.Word(g), first.Word(g), last.Word(g)});
        IdHashes.push_back((*followLinks)(id[g]));
      }
      if (!FoldEq(prof[g], profile)) continue;
      Profiled.push_back({first.Word(g), last.Word(g), g});
      NameHashes.push_back(HashNames(first[g], last[g]));
      if (followLinks) Links.push_back({links[0].Word(g), links[1].Word(g), links[2].Word(g), links[3].Word(g)});
    }
  }

  std::string_view Id(const TAccount& a) const noexcept { return id.Text(a.Id); }
  std::string_view First(TEntry w) const noexcept { return first.Text(w); }
  std::string_view Last(TEntry w) const noexcept { return last.Text(w); }
  // Link k (0..3) of an account of the profile.
  std::string_view Link(const TLinks& l, std::size_t k) const noexcept { return links[k].Text(l[k]); }

  Column id, first, last;
  Column links[EntLastLink - EntFirstLink + 1];

  TArray<TProfiled> Profiled;
  TArray<std::uint64_t> NameHashes;  // of Profiled
  TArray<TLinks> Links;              // of Profiled
  TArray<TAccount> Accounts;         // of every row
  TArray<std::uint64_t> IdHashes;    // of every row
};

// --- Finding accounts by names ----------------------------------------------------------------------

// The accounts of a scan's profile by (first name, last name), folded: answers the first in file
// order, as a scan from the top would.
class TNameIndex {
public:
  explicit TNameIndex(const TEntScan& scan) : scan_(scan), accounts_(scan.Profiled), table_(accounts_.size()) {
    table_.InsertAllFirst(
        accounts_.size(), [&scan](std::size_t i) { return scan.NameHashes[i]; },
        [this](std::uint32_t a, std::uint32_t b) {
          return Same(a, scan_.First(accounts_[b].First), scan_.Last(accounts_[b].Last));
        });
  }

  // For each row of `first` and `last`, the position in scan.Profiled of its account, or NoRow.
  TArray<std::uint32_t> FindAll(Column first, Column last) const {
    const std::size_t n = first.size();
    TArray<std::uint64_t> hashes = RoomFor<std::uint64_t>(n);
    for (std::size_t i = 0; i < n; ++i) hashes.push_back(HashNames(first[i], last[i]));
    TArray<std::uint32_t> found = table_.FirstCandidates(n, [&hashes](std::size_t i) { return hashes[i]; });
    for (std::size_t i = 0; i < n; ++i) {
      if (i + kAhead < n && found[i + kAhead] != NoRow) Prefetch(&accounts_[found[i + kAhead]]);
      if (i + kNear < n && found[i + kNear] != NoRow) {
        Prefetch(scan_.First(accounts_[found[i + kNear]].First).data());
        Prefetch(scan_.Last(accounts_[found[i + kNear]].Last).data());
      }
      if (found[i] == NoRow || Same(found[i], first[i], last[i])) continue;
      // Equal tags, different names: the rest of the chain decides.
      found[i] = table_.Find(hashes[i], [&](std::uint32_t a) { return Same(a, first[i], last[i]); });
    }
    return found;
  }

private:
  bool Same(std::uint32_t a, std::string_view first, std::string_view last) const {
    return FoldEq(scan_.First(accounts_[a].First), first) && FoldEq(scan_.Last(accounts_[a].Last), last);
  }

  const TEntScan& scan_;
  const TArray<TProfiled>& accounts_;
  TRowTable table_;
};

// --- Following links -----------------------------------------------------------------------------------

// A link of a student's account to follow.
struct TLink {
  std::string_view Id;
  std::uint64_t Hash;
  std::uint32_t Student;
};

// For every link, the first ENT row whose identifier equals it under cp.SameText, as IndexOf would
// answer, or NoRow.
TArray<std::uint32_t> ResolveLinks(const TArray<TLink>& links, const TEntScan& scan, const TKeyRule& rule) {
  const TArray<TAccount>& rows = scan.Accounts;
  TRowTable table(rows.size());
  table.InsertAllFirst(
      rows.size(), [&scan](std::size_t g) { return scan.IdHashes[g]; },
      [&](std::uint32_t a, std::uint32_t b) { return rule.Same(scan.Id(rows[a]), scan.Id(rows[b])); });

  const std::size_t n = links.size();
  TArray<std::uint32_t> found = table.FirstCandidates(n, [&links](std::size_t i) { return links[i].Hash; });
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && found[i + kAhead] != NoRow) Prefetch(&rows[found[i + kAhead]]);
    if (i + kNear < n && found[i + kNear] != NoRow) Prefetch(scan.Id(rows[found[i + kNear]]).data());
    if (i + kNear < n) Prefetch(links[i + kNear].Id.data());
    const TLink& link = links[i];
    if (found[i] == NoRow || rule.Same(scan.Id(rows[found[i]]), link.Id)) continue;
    found[i] = table.Find(link.Hash, [&](std::uint32_t g) { return rule.Same(scan.Id(rows[g]), link.Id); });
  }
  return found;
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

// Whether no entry of `c` can hold a CR or a LF: a list of offsets cannot, nor a list of empty entries.
bool WithoutBreaks(const Column& c) noexcept { return c.Rule() != TEntryRule::Word || c.Address(0) == nullptr; }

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

  // Room as the first lines foretell, with a quarter more: room never written costs no memory. Lines
  // that outgrow it move the text once to a bigger block.
  constexpr std::size_t kSample = 1024;
  std::size_t sampled = 0;
  for (std::size_t r = 0; r < rows && r < kSample; ++r) sampled += lineLength(r) + 2;
  const std::size_t sample = std::min(rows, kSample);
  std::size_t room = header.size() + 2 + (sample == 0 ? 0 : sampled / sample * rows / 4 * 5) + (std::size_t{64} << 10);
  std::shared_ptr<TText> text = TText::WithRoom(room);
  // Values holding a line break would cut the merged lines anew: their lines are then held as words.
  bool breaks = false;
  for (const Column& c : fields) breaks = breaks || !WithoutBreaks(c);

  TOffsets offsets;
  offsets.resize_uninitialized(rows + 1);
  char* out = text->Room();
  std::size_t at = 0;
  const auto put = [&](std::size_t line, std::size_t need) {
    if (at + need > text->Capacity()) {
      text->Grow(std::max(text->Capacity() / 2 * 3, at + need + (std::size_t{64} << 10)), at);
      out = text->Room();
    }
    // Past 4 GiB the lines are held as words (below), and these offsets no longer serve.
    offsets[line] = static_cast<std::uint32_t>(at);
  };
  put(0, header.size() + 2);
  Put(out + at, header);
  at += header.size();
  out[at++] = '\r';
  out[at++] = '\n';
  for (std::size_t r = 0; r < rows; ++r) {
    // Nineteen columns read side by side are more streams than the processor follows by itself; and
    // identifiers in the slots point all over the ENT text. Entries are asked for well ahead (four
    // share a cache line), then, once they are in, the bytes they point to.
    if (r % 8 == 0 && r + 2 * kAhead < rows)
      for (const Column& c : fields) Prefetch(c.Address(r + 2 * kAhead));
    if (r + kAhead < rows)
      for (const Column& c : fields) Prefetch(c.Start(r + kAhead));
    std::size_t need = fields.size() + 1;
    std::string_view values[StudentLists];
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f].IsEmpty(r)) continue;
      values[f] = fields[f][r];
      need += values[f].size();
    }
    put(r + 1, need);
    char* w = out + at;
    w = Put(w, values[0]);
    for (std::size_t f = 1; f < fields.size(); ++f) {
      *w++ = ';';
      w = Put(w, values[f]);
    }
    *w++ = '\r';
    *w++ = '\n';
    at = static_cast<std::size_t>(w - out);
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

std::size_t MatchStudents(TColumnTable& students, const TColumnTable& ent, const CodePage& cp) {
  const std::size_t rows = CheckedRows(students, StudentLists, "élèves");
  CheckedRows(ent, EntLists, "ENT");

  // The work runs in passes over all students rather than student by student: each pass reads one
  // step further (the account, its links, the linked accounts), and within a pass the reads overlap.
  // An ENT table without rows simply matches nobody: every student is written unmatched.
  const TKeyRule rule(cp);
  const TEntScan scan(ent, StudentProfile, &rule);
  const TArray<std::uint32_t> account =
      TNameIndex(scan).FindAll(students[StuFirst].Entries(), students[StuLast].Entries());

  const Column entIds = ent[EntId].Entries();
  std::size_t matched = 0;
  // Room for four links per student; pages never touched cost nothing.
  TArray<TLink> links = RoomFor<TLink>(rows * std::tuple_size_v<TLinks>);
  for (std::uint32_t s = 0; s < rows; ++s) {
    if (s + kAhead < rows && account[s + kAhead] != NoRow) {
      Prefetch(&scan.Profiled[account[s + kAhead]]);
      Prefetch(&scan.Links[account[s + kAhead]]);
    }
    if (s + kNear < rows && account[s + kNear] != NoRow) {
      Prefetch(entIds.Address(scan.Profiled[account[s + kNear]].Row));
      const TLinks& ahead = scan.Links[account[s + kNear]];
      for (std::size_t k = 0; k < ahead.size(); ++k) Prefetch(scan.Link(ahead, k).data());
    }
    const std::uint32_t a = account[s];
    if (a == NoRow) continue;
    ++matched;
    students[StuId].PutFrom(s, ent[EntId], scan.Profiled[a].Row);
    for (std::size_t k = 0; k < std::tuple_size_v<TLinks>; ++k)
      if (const std::string_view link = scan.Link(scan.Links[a], k); !link.empty()) links.push_back({link, rule(link), s});
  }
  if (links.empty()) return matched;

  const TArray<std::uint32_t> target = ResolveLinks(links, scan, rule);
  Column guardianFirst[Guardians], guardianLast[Guardians];
  for (int n = 1; n <= Guardians; ++n) {
    guardianFirst[n - 1] = students[GuardianFirst(n)].Entries();
    guardianLast[n - 1] = students[GuardianLast(n)].Entries();
  }
  // In student order, then link order, as the scan does: a later link replaces an earlier one.
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (i + kAhead < links.size() && target[i + kAhead] != NoRow) {
      Prefetch(&scan.Accounts[target[i + kAhead]]);
      Prefetch(entIds.Address(target[i + kAhead]));
    }
    if (i + kNear < links.size() && target[i + kNear] != NoRow) {
      Prefetch(scan.First(scan.Accounts[target[i + kNear]].First).data());
      Prefetch(scan.Last(scan.Accounts[target[i + kNear]].Last).data());
    }
    const std::uint32_t g = target[i];
    if (g == NoRow) continue;
    const std::uint32_t s = links[i].Student;
    const TAccount& linked = scan.Accounts[g];
    // Guardian 5 too: the account has only four links, but any of them may be guardian 5's, and
    // without trying it slot 19 could never be filled.
    for (int n = 0; n < Guardians; ++n) {
      if (FoldEq(scan.Last(linked.Last), guardianLast[n][s]) && FoldEq(scan.First(linked.First), guardianFirst[n][s])) {
        students[GuardianId(n + 1)].PutFrom(s, ent[EntId], g);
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
  const std::size_t rows = CheckedRows(teachers, TeacherLists, "professeurs");
  CheckedRows(ent, EntLists, "ENT");
  const TEntScan scan(ent, TeacherProfile, nullptr);
  const TArray<std::uint32_t> account =
      TNameIndex(scan).FindAll(teachers[TeaFirst].Entries(), teachers[TeaLast].Entries());
  std::size_t matched = 0;
  for (std::size_t t = 0; t < rows; ++t) {
    if (account[t] == NoRow) continue;
    ++matched;
    teachers[TeaId].PutFrom(t, ent[EntId], scan.Profiled[account[t]].Row);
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
