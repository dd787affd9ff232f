#include "merge/merge.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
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
constexpr int StuLast = 1, StuFirst = 2, StuId = 14;
constexpr int TeaLast = 1, TeaFirst = 2, TeaId = 3;
constexpr int GuardianLast(int n) { return 2 * n + 2; }
constexpr int GuardianFirst(int n) { return 2 * n + 3; }
constexpr int GuardianId(int n) { return StuId + n; }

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

// --- Hashing -------------------------------------------------------------------------------------

std::uint64_t LoadWord(const char* p, std::size_t n) noexcept {
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

// a..z to A..Z in all eight bytes at once, every other byte unchanged (the rule of Fold).
std::uint64_t FoldWord(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  const std::uint64_t low7 = w & ~high;
  const std::uint64_t atLeastA = low7 + (0x80 - 0x61) * ones;  // high bit set when >= 'a'
  const std::uint64_t aboveZ = low7 + (0x80 - 0x7B) * ones;    // high bit set when > 'z'
  const std::uint64_t small = atLeastA & ~aboveZ & ~w & high;   // ...and the byte itself below 0x80
  return w - (small >> 2);                                      // 0x80 >> 2 is the 0x20 to take off
}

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
    const std::uint64_t w = LoadWord(p, 8);
    h = Mix(h, Folded ? FoldWord(w) : w);
  }
  if (n > 0) {
    const std::uint64_t w = LoadWord(p, n);
    h = Mix(h, Folded ? FoldWord(w) : w);
  }
  return h;
}

// Equal for two name pairs that are equal by folded equality.
std::uint64_t HashNames(std::string_view first, std::string_view last) noexcept {
  return Finish(HashBytes<true>(HashBytes<true>(0, first), last));
}

std::uint64_t HashKey(std::string_view key) noexcept { return Finish(HashBytes<false>(0, key)); }

// --- An open-addressing table of row numbers ------------------------------------------------------

// Rows by hash; equality of the texts behind the rows is decided by the caller. Keeps, of rows that
// compare equal, only the first inserted, so inserting in file order makes Find answer the first row.
class TRowTable {
public:
  explicit TRowTable(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap *= 2;
    slots_.assign(cap, Slot{0, NoRow});
    mask_ = cap - 1;
  }

  template <class Same>
  std::uint32_t Find(std::uint64_t h, Same same) const {
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.row == NoRow) return NoRow;
      if (s.tag == tag && same(s.row)) return s.row;
    }
  }

  // Adds `row` unless a row that `same` accepts is already there.
  template <class Same>
  void InsertFirst(std::uint64_t h, std::uint32_t row, Same same) {
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.row == NoRow) {
        s = Slot{tag, row};
        return;
      }
      if (s.tag == tag && same(s.row)) return;
    }
  }

private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t row;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// The ENT accounts of one profile by (first name, last name), folded: answers the first such row in
// file order, as a scan from the top would.
class TNameIndex {
public:
  TNameIndex(const TColumnTable& ent, std::size_t rows, std::string_view profile)
      : first_(ent[EntFirst]), last_(ent[EntLast]), table_(CountProfile(ent, rows, profile)) {
    const TStringList& profiles = ent[EntProfile];
    for (std::uint32_t e = 0; e < rows; ++e) {
      if (!FoldedEqual(profiles.Get(e), profile)) continue;
      const std::string_view first = first_.Get(e), last = last_.Get(e);
      table_.InsertFirst(HashNames(first, last), e, [&](std::uint32_t r) {
        return FoldedEqual(first_.Get(r), first) && FoldedEqual(last_.Get(r), last);
      });
    }
  }

  std::uint32_t Find(std::string_view first, std::string_view last) const {
    return table_.Find(HashNames(first, last), [&](std::uint32_t r) {
      return FoldedEqual(first_.Get(r), first) && FoldedEqual(last_.Get(r), last);
    });
  }

private:
  static std::size_t CountProfile(const TColumnTable& ent, std::size_t rows, std::string_view profile) {
    std::size_t n = 0;
    const TStringList& profiles = ent[EntProfile];
    for (std::size_t e = 0; e < rows; ++e) if (FoldedEqual(profiles.Get(e), profile)) ++n;
    return n;
  }

  const TStringList& first_;
  const TStringList& last_;
  TRowTable table_;
};

// ENT column 1 by identifier, compared as the list lookup compares (cp.SameText): answers the first
// row in file order, as IndexOf would.
class TIdIndex {
public:
  TIdIndex(const TStringList& ids, std::size_t rows, const CodePage& cp)
      : ids_(ids), cp_(cp), table_(rows) {
    for (std::uint32_t g = 0; g < rows; ++g) {
      const std::string_view id = ids_.Get(g);
      table_.InsertFirst(HashKey(cp_.LookupKey(id)), g,
                         [&](std::uint32_t r) { return cp_.SameText(ids_.Get(r), id); });
    }
  }

  std::uint32_t Find(std::string_view id) const {
    return table_.Find(HashKey(cp_.LookupKey(id)),
                       [&](std::uint32_t r) { return cp_.SameText(ids_.Get(r), id); });
  }

private:
  const TStringList& ids_;
  const CodePage& cp_;
  TRowTable table_;
};

// Records the linked account g under the first guardian of student s whose names it carries.
void RecordGuardian(TColumnTable& students, std::size_t s, const TColumnTable& ent, std::size_t g) {
  const std::string_view first = ent[EntFirst].Get(g), last = ent[EntLast].Get(g);
  // Guardian 5 too: the account has only four links, but any of them may be guardian 5's, and
  // without trying it slot 19 could never be filled.
  for (int n = 1; n <= Guardians; ++n) {
    if (FoldedEqual(last, students[GuardianLast(n)].Get(s)) &&
        FoldedEqual(first, students[GuardianFirst(n)].Get(s))) {
      students[GuardianId(n)].PutFrom(s, ent[EntId], g);
      return;
    }
  }
}

TStringList JoinLines(std::string_view header, std::size_t rows,
                      const std::vector<const TStringList*>& fields) {
  std::size_t total = header.size();
  for (const TStringList* list : fields)
    for (std::size_t r = 0; r < rows; ++r) total += list->Get(r).size();
  total += rows * (fields.size() - 1);

  auto block = std::make_shared<std::string>();
  block->reserve(total);
  block->append(header);
  std::vector<std::size_t> ends;
  ends.reserve(rows + 1);
  ends.push_back(block->size());
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f > 0) block->push_back(';');
      block->append(fields[f]->Get(r));
    }
    ends.push_back(block->size());
  }

  // Lines are handed over as views of the one block, so a value holding any byte (even a line
  // break) stays inside its line.
  TextBlock shared = std::move(block);
  TStringList lines;
  lines.Reserve(rows + 1);
  std::size_t start = 0;
  for (std::size_t end : ends) {
    lines.AddShared(std::string_view(*shared).substr(start, end - start), shared);
    start = end;
  }
  return lines;
}

}  // namespace

// --- Students --------------------------------------------------------------------------------------

std::size_t MatchStudents(TColumnTable& students, const TColumnTable& ent, const CodePage& cp) {
  const std::size_t rows = CheckedRows(students, StudentLists, "élèves");
  const std::size_t entRows = CheckedRows(ent, EntLists, "ENT");

  // An ENT table without rows simply matches nobody: every student is written unmatched.
  const TNameIndex accounts(ent, entRows, StudentProfile);
  std::optional<TIdIndex> ids;  // built on the first link to follow: runs without links skip it

  std::size_t matched = 0;
  for (std::size_t s = 0; s < rows; ++s) {
    const std::uint32_t e = accounts.Find(students[StuFirst].Get(s), students[StuLast].Get(s));
    if (e == NoRow) continue;
    ++matched;
    students[StuId].PutFrom(s, ent[EntId], e);
    for (int k = EntFirstLink; k <= EntLastLink; ++k) {
      const std::string_view link = ent[k].Get(e);
      if (link.empty()) continue;
      if (!ids) ids.emplace(ent[EntId], entRows, cp);
      const std::uint32_t g = ids->Find(link);
      if (g != NoRow) RecordGuardian(students, s, ent, g);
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
        const int g = ent[EntId].IndexOf(link, cp);
        if (g >= 0) RecordGuardian(students, s, ent, static_cast<std::size_t>(g));
      }
      break;
    }
  }
  return matched;
}

// --- Teachers --------------------------------------------------------------------------------------

std::size_t MatchTeachers(TColumnTable& teachers, const TColumnTable& ent) {
  const std::size_t rows = CheckedRows(teachers, TeacherLists, "professeurs");
  const std::size_t entRows = CheckedRows(ent, EntLists, "ENT");
  const TNameIndex accounts(ent, entRows, TeacherProfile);
  std::size_t matched = 0;
  for (std::size_t t = 0; t < rows; ++t) {
    const std::uint32_t e = accounts.Find(teachers[TeaFirst].Get(t), teachers[TeaLast].Get(t));
    if (e == NoRow) continue;
    ++matched;
    teachers[TeaId].PutFrom(t, ent[EntId], e);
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

// --- Lines -----------------------------------------------------------------------------------------

TStringList BuildStudentLines(const TColumnTable& students) {
  const std::size_t rows = CheckedRows(students, StudentLists, "élèves");
  std::vector<const TStringList*> fields = {&students[StuId], &students[StuLast], &students[StuFirst],
                                            &students[3]};
  for (int n = 1; n <= Guardians; ++n) {
    fields.push_back(&students[GuardianLast(n)]);
    fields.push_back(&students[GuardianFirst(n)]);
    fields.push_back(&students[GuardianId(n)]);
  }
  return JoinLines(StudentHeader, rows, fields);
}

TStringList BuildTeacherLines(const TColumnTable& teachers) {
  const std::size_t rows = CheckedRows(teachers, TeacherLists, "professeurs");
  return JoinLines(TeacherHeader, rows,
                   {&teachers[TeaId], &teachers[TeaLast], &teachers[TeaFirst]});
}

}  // namespace jumelor
