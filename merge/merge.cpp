#include "merge/merge.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "base/bigbuffer.h"
#include "base/parallel.h"
#include "base/phases.h"
#include "merge/ahead.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/keys.h"

namespace jumelor {

namespace {

constexpr std::uint32_t NoRow = std::numeric_limits<std::uint32_t>::max();

using Column = TEntries;

// --- Working memory ----------------------------------------------------------------------------------

// Every sizeable working array is a large block of the system's (see THugeAllocator).
template <class T>
using TArray = THugeArray<T>;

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
  W Links[EntLinks];  // for the student merge only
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
    if (*q == kFieldSeparator || *q == '\r' || *q == '\n') return true;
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
    Column link[EntLinks];
    for (int k = 0; k < EntLinks; ++k) link[k] = ent[EntFirstLink + k].Entries();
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
          for (int k = 0; k < EntLinks; ++k) a.Links[k] = Stored<W>(link[k], g);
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

// Follows the links of the accounts of students [from, to), in student order then link order, and tells
// `place` every linked account that carries the names of one of the student's guardians. With
// `traced`, records there every link followed, found or not, placed or not.
template <class W, class Place>
void FollowLinks(const TColumnTable& students, const TColumnTable& ent, const TProfileIndex<W>& accounts,
                 const TIdIndex<W>& ids, const TKeyRule& rule, const std::uint32_t* account, std::size_t from,
                 std::size_t to, std::vector<TMatchTrace::Link>* traced, Place place) {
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
            place(TGuardianFound<W>{s, g, guardian + 1, ids.IdWord(g)});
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

// The slots of one list written by the pieces themselves, each its own students', straight into the list's
// offsets: the first piece to write an identifier makes the list take the ENT text's offsets. Only for
// lists that can take them (see TStringList::CanTakeOffsetsOf).
class TSharedSlots {
public:
  TSharedSlots(TStringList& list, const TStringList& from)
      : list_(list), from_(from), allEmpty_(list.Entries().Address(0) == nullptr) {}
  void Put(std::size_t row, std::uint32_t word) {
    // An empty identifier into a list of nothing but empty entries changes nothing.
    if (word == kNoOffset && allEmpty_ && offsets_.load(std::memory_order_acquire) == nullptr) return;
    std::call_once(once_, [&] { offsets_.store(list_.OffsetsFor(from_), std::memory_order_release); });
    offsets_.load(std::memory_order_acquire)[row] = word;
  }

private:
  TStringList& list_;
  const TStringList& from_;
  const bool allEmpty_;
  std::once_flag once_;
  std::atomic<std::uint32_t*> offsets_{nullptr};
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

// The indexes of one merge, for the columns' words W.
template <class W>
class TReadyIndexes final : public TEntIndexes {
public:
  TReadyIndexes(const TColumnTable& ent, bool students, const CodePage* cp)
      : TEntIndexes(ent, students, cp) {
    if (students) rule.emplace(*cp);
    // For the students, the two indexes are built at once, one per core.
    InParallel(students ? 2 : 1, [&](std::size_t part) {
      if (part == 0)
        accounts = std::make_unique<TProfileIndex<W>>(ent, students ? StudentProfile : TeacherProfile, students,
                                                      &homonyms);
      else
        ids = std::make_unique<TIdIndex<W>>(ent, *rule);
    });
  }

  std::optional<TKeyRule> rule;  // students only
  std::unique_ptr<TProfileIndex<W>> accounts;
  std::unique_ptr<TIdIndex<W>> ids;  // students only
  // Every account whose names repeat an earlier one's (see TMatchTrace::Homonyms).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> homonyms;
};

// The student matching over `ready`; writes the slots of `write` (the same table as `students`) when
// given, and records into `trace` when given.
template <class W>
std::size_t MatchStudentsBy(const TColumnTable& students, TColumnTable* write, const TColumnTable& ent,
                            const TReadyIndexes<W>& ready, std::size_t rows, TMatchTrace* trace) {
  // The students are matched in pieces at once, and their slots written in order. An ENT table without
  // rows matches nobody.
  const TProfileIndex<W>* const accounts = ready.accounts.get();
  const TIdIndex<W>* const ids = ready.ids.get();
  const TKeyRule& rule = *ready.rule;
  if (trace != nullptr) trace->Homonyms = ready.homonyms;

  TArray<std::uint32_t> account = RoomFor<std::uint32_t>(rows);
  account.resize(rows);
  const std::size_t parts = MatchPieces(rows);
  const auto piece = [&](std::size_t j) { return rows / parts * j; };
  const auto pieceEnd = [&](std::size_t j) { return j + 1 == parts ? rows : rows / parts * (j + 1); };
  const Column first = students[StuFirst].Entries(), last = students[StuLast].Entries();
  const bool traceLinks = trace != nullptr && trace->WithLinks;
  std::vector<std::vector<TMatchTrace::Link>> traced(traceLinks ? parts : 0);
  // Where every slot list can take the ENT text's offsets, each piece writes its own students' slots as it
  // finds them, in student order then link order (a later link replacing an earlier one); otherwise the
  // pieces keep what they found and the slots are written after, in the same order.
  std::vector<std::unique_ptr<TSharedSlots>> direct;
  if constexpr (std::is_same_v<W, std::uint32_t>) {
    bool all = write != nullptr;
    for (int k = StuId; all && k <= GuardianId(Guardians); ++k) all = (*write)[k].CanTakeOffsetsOf(ent[EntId]);
    for (int k = StuId; all && k <= GuardianId(Guardians); ++k)
      direct.push_back(std::make_unique<TSharedSlots>((*write)[k], ent[EntId]));
  }
  std::vector<TPodArray<TGuardianFound<W>>> guardians(direct.empty() ? parts : 0);
  InParallel(parts, [&](std::size_t j) {
    // Room for a guardian a student to begin with, in a block of its own: freed, whichever thread
    // filled it, it goes back to the system or serves the next block.
    if (direct.empty()) guardians[j].reserve(pieceEnd(j) - piece(j));
    // A batch's accounts found, then their links followed at once: the accounts and their ENT lines,
    // just read for the names, are still in the cache for the links.
    for (std::size_t from = piece(j); from < pieceEnd(j); from += kBatch) {
      const std::size_t to = std::min(pieceEnd(j), from + kBatch);
      accounts->FindAll(first, last, from, to, account.data());
      std::vector<TMatchTrace::Link>* const links = traceLinks ? &traced[j] : nullptr;
      if (direct.empty()) {
        FollowLinks(students, ent, *accounts, *ids, rule, account.data(), from, to, links,
                    [&](const TGuardianFound<W>& g) { guardians[j].push_back(g); });
        continue;
      }
      if constexpr (std::is_same_v<W, std::uint32_t>) {
        for (std::size_t s = from; s < to; ++s)
          if (account[s] != NoRow) direct[0]->Put(s, (*accounts)[account[s]].Id);
        FollowLinks(students, ent, *accounts, *ids, rule, account.data(), from, to, links,
                    [&](const TGuardianFound<W>& g) { direct[g.Guardian]->Put(g.Student, g.Id); });
      }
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
  if (write == nullptr || !direct.empty()) return matched;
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
                            const TReadyIndexes<W>& ready, std::size_t rows, TMatchTrace* trace) {
  const TProfileIndex<W>& accounts = *ready.accounts;
  if (trace != nullptr) trace->Homonyms = ready.homonyms;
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

}  // namespace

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

TEntIndexes::TEntIndexes(const TColumnTable& ent, bool students, const CodePage* cp)
    : ent_(ent), students_(students), cp_(cp), rows_(ent.Rows()), firstId_(ent.Rows() == 0 ? nullptr : ent[EntId].Entries().Start(0)) {}

bool TEntIndexes::Serve(const TColumnTable& ent, bool students) const noexcept {
  return &ent == &ent_ && students == students_ && ent.Lists() >= EntLists && ent.Rows() == rows_ &&
         (rows_ == 0 || ent[EntId].Entries().Start(0) == firstId_);
}

namespace {

// The indexes for the words the ENT's columns hold: 4-byte offsets when those a merge reads all point into
// one text.
std::unique_ptr<const TEntIndexes> MakeIndexes(const TColumnTable& ent, bool students, const CodePage* cp) {
  CheckedRows(ent, EntLists, "ENT");
  const bool offsets =
      students ? OffsetsOfOneText({ent[EntId].Entries(), ent[EntProfile].Entries(), ent[EntFirst].Entries(),
                                   ent[EntLast].Entries(), ent[EntFirstLink].Entries(), ent[EntFirstLink + 1].Entries(),
                                   ent[EntFirstLink + 2].Entries(), ent[EntLastLink].Entries()})
               : OffsetsOfOneText({ent[EntId].Entries(), ent[EntFirst].Entries(), ent[EntLast].Entries()});
  std::unique_ptr<const TEntIndexes> made;
  if (offsets) made = std::make_unique<TReadyIndexes<std::uint32_t>>(ent, students, cp);
  else made = std::make_unique<TReadyIndexes<TEntry>>(ent, students, cp);
  phases::Mark("index des comptes ENT");
  return made;
}

// `ready` when it serves this merge, or indexes made now and kept in `own`.
const TEntIndexes& IndexesFor(const TColumnTable& ent, bool students, const CodePage* cp, const TEntIndexes* ready,
                              std::unique_ptr<const TEntIndexes>& own) {
  if (ready != nullptr && ready->Serve(ent, students) && (!students || ready->Cp() == cp)) return *ready;
  own = MakeIndexes(ent, students, cp);
  return *own;
}

template <class Match>
std::size_t ByWords(const TEntIndexes& ready, Match match) {
  if (const auto* narrow = dynamic_cast<const TReadyIndexes<std::uint32_t>*>(&ready)) return match(*narrow);
  return match(dynamic_cast<const TReadyIndexes<TEntry>&>(ready));
}

}  // namespace

std::unique_ptr<const TEntIndexes> IndexEnt(const TColumnTable& ent, bool students, const CodePage& cp) {
  return MakeIndexes(ent, students, &cp);
}

// --- Students --------------------------------------------------------------------------------------

namespace {

std::size_t MatchStudentsInto(const TColumnTable& students, TColumnTable* write, const TColumnTable& ent,
                              const CodePage& cp, TMatchTrace* trace, const TEntIndexes* ready) {
  const std::size_t rows = CheckedRows(students, StudentLists, "élèves");
  CheckedRows(ent, EntLists, "ENT");
  if (trace != nullptr) {
    trace->Homonyms.clear();
    trace->Links.clear();
  }
  std::unique_ptr<const TEntIndexes> own;
  const TEntIndexes& indexes = IndexesFor(ent, true, &cp, ready, own);
  return ByWords(indexes, [&](const auto& r) { return MatchStudentsBy(students, write, ent, r, rows, trace); });
}

std::size_t MatchTeachersInto(const TColumnTable& teachers, TColumnTable* write, const TColumnTable& ent,
                              TMatchTrace* trace, const TEntIndexes* ready) {
  const std::size_t rows = CheckedRows(teachers, TeacherLists, "professeurs");
  CheckedRows(ent, EntLists, "ENT");
  if (trace != nullptr) {
    trace->Homonyms.clear();
    trace->Links.clear();
  }
  std::unique_ptr<const TEntIndexes> own;
  const TEntIndexes& indexes = IndexesFor(ent, false, nullptr, ready, own);
  return ByWords(indexes, [&](const auto& r) { return MatchTeachersBy(teachers, write, ent, r, rows, trace); });
}

}  // namespace

std::size_t MatchStudents(TColumnTable& students, const TColumnTable& ent, const CodePage& cp, TMatchTrace* trace,
                          const TEntIndexes* ready) {
  return MatchStudentsInto(students, &students, ent, cp, trace, ready);
}

TMatchTrace TraceStudents(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp, bool withLinks) {
  TMatchTrace trace;
  trace.WithLinks = withLinks;
  MatchStudentsInto(students, nullptr, ent, cp, &trace, nullptr);
  return trace;
}

// --- Teachers --------------------------------------------------------------------------------------

std::size_t MatchTeachers(TColumnTable& teachers, const TColumnTable& ent, TMatchTrace* trace,
                          const TEntIndexes* ready) {
  return MatchTeachersInto(teachers, &teachers, ent, trace, ready);
}

TMatchTrace TraceTeachers(const TColumnTable& teachers, const TColumnTable& ent) {
  TMatchTrace trace;
  MatchTeachersInto(teachers, nullptr, ent, &trace, nullptr);
  return trace;
}

}  // namespace jumelor
