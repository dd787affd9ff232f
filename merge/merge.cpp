#include "merge/merge.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "base/bigbuffer.h"
#include "base/parallel.h"
#include "base/phases.h"
#include "merge/ahead.h"
#include "merge/dates.h"
#include "merge/index.h"
#include "text/fields.h"
#include "base/parallel.h"
#include "base/phases.h"

namespace jumelor {

TMatch::TMatch(std::size_t rows, bool students) : students_(students), account_(rows, kNoRow) {
  if (!students) return;
  links_.assign(rows, {kEmptyLink, kEmptyLink, kEmptyLink, kEmptyLink});
  placed_.assign(rows, 0);
}

void TMatch::SetLink(std::size_t row, int k, TLinkFound link) noexcept {
  links_[row][static_cast<std::size_t>(k)] = link.Target;
  const unsigned shift = 3u * static_cast<unsigned>(k);
  placed_[row] = static_cast<std::uint16_t>((placed_[row] & ~(7u << shift)) | (unsigned{link.Guardian} << shift));
}

std::size_t CheckedRows(const TColumnTable& table, int lists, const char* what) {
  if (table.Lists() < lists)
    throw std::invalid_argument(std::string(what) + ": la table n'a pas toutes ses colonnes");
  const std::size_t rows = table[1].Count();
  for (int k = 2; k <= lists; ++k)
    if (table[k].Count() != rows)
      throw std::invalid_argument(std::string(what) + ": colonnes de longueurs différentes");
  // Two values of a row number say "none": a table the answer could only half tell is refused.
  if (rows >= kEmptyLink) throw std::invalid_argument(std::string(what) + ": trop de lignes");
  return rows;
}

bool EntHasBirthDates(const TColumnTable& ent) {
  return ent.Lists() >= EntBirth && ent.Rows() > 0 && ent[EntBirth].Count() == ent.Rows() && ent.View(EntBirth).AnyText();
}

namespace {

// The indexes `ready` when they serve this merge, or indexes made now and kept in `own`.
const TAccountIndex& IndexFor(const TColumnTable& ent, bool students, const CodePage* cp, const TEntIndexes* ready,
                              std::unique_ptr<const TEntIndexes>& own) {
  if (ready != nullptr && ready->Serve(ent, students, cp))
    return static_cast<const TAccountIndex&>(*ready);
  own = std::make_unique<TAccountIndex>(ent, students, cp);
  return static_cast<const TAccountIndex&>(*own);
}

// Of account p, the first with its names, and its homonyms: the only one whose birth date is the
// student's (`birth`), or p when none or several are.
std::uint32_t ByBirth(const TAccountIndex& accounts, std::uint32_t p, std::string_view birth, const TColumnView& entBirth) {
  const std::span<const std::uint32_t> later = accounts.LaterHomonyms(p);
  if (later.empty()) return p;
  const std::uint32_t born = ReadDate(birth);
  if (born == 0) return p;
  std::uint32_t only = ReadDate(entBirth[accounts.Row(p)]) == born ? p : kNoRow;
  for (const std::uint32_t q : later) {
    if (ReadDate(entBirth[accounts.Row(q)]) != born) continue;
    if (only != kNoRow) return p;
    only = q;
  }
  return only == kNoRow ? p : only;
}

// The students of rows [from, to): their accounts, then their accounts' links recorded under the
// guardians whose names the linked accounts carry.
void MatchStudentRows(const TColumnTable& students, const TColumnTable& ent, const TAccountIndex& accounts,
                      std::size_t from, std::size_t to, TMatch& match) {
  const TColumnView first = students.View(StuFirst), last = students.View(StuLast), born = students.View(StuBirth);
  const TColumnView entFirst = ent.View(EntFirst), entLast = ent.View(EntLast);
  const bool withBirth = EntHasBirthDates(ent);
  const TColumnView entBirth = withBirth ? ent.View(EntBirth) : TColumnView();
  TColumnView guardianFirst[Guardians], guardianLast[Guardians];
  for (int n = 1; n <= Guardians; ++n) {
    guardianFirst[n - 1] = students.View(GuardianFirst(n));
    guardianLast[n - 1] = students.View(GuardianLast(n));
  }
  std::uint32_t found[kBatch];
  for (std::size_t start = from; start < to; start += kBatch) {
    const std::size_t n = std::min(kBatch, to - start);
    accounts.FindAll(first, last, start, start + n, found);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t& p = found[i];
      if (p == kNoRow) continue;
      if (withBirth) p = ByBirth(accounts, p, born[start + i], entBirth);
      match.SetAccount(start + i, accounts.Row(p));
    }
    // The linked accounts lie anywhere in the ENT table: the account's links, where their names are
    // kept, their bytes, then the guardians' names compared.
    const auto targets = [&](std::size_t i, auto each) {
      if (found[i] == kNoRow) return;
      for (const std::uint32_t g : accounts.Links(found[i]))
        if (g < kEmptyLink) each(g);
    };
    InSteps(
        0, n, [&](std::size_t i) { accounts.PrefetchLinks(found[i]); },
        [&](std::size_t i) {
          targets(i, [&](std::uint32_t g) {
            entFirst.PrefetchEntry(g);
            entLast.PrefetchEntry(g);
          });
        },
        [&](std::size_t i) {
          targets(i, [&](std::uint32_t g) {
            entFirst.PrefetchText(g);
            entLast.PrefetchText(g);
          });
        },
        [&](std::size_t i) {
          if (found[i] == kNoRow) return;
          const std::size_t s = start + i;
          const std::array<std::uint32_t, EntLinks>& links = accounts.Links(found[i]);
          TGuardianNames guardians;
          bool read = false;
          for (int k = 0; k < EntLinks; ++k) {
            const std::uint32_t g = links[static_cast<std::size_t>(k)];
            std::uint8_t placed = 0;
            if (g < kEmptyLink) {
              if (!read) guardians.Read(guardianFirst, guardianLast, s);
              read = true;
              placed = guardians.Of(entFirst, entLast, g);
            }
            match.SetLink(s, k, {g, placed});
          }
        });
  }
}

}  // namespace

TAccountLinks LinkStudentAccounts(const TColumnTable& ent, const CodePage& cp) {
  CheckedRows(ent, EntLists, "ENT");
  return *TAccountIndex(ent, true, &cp).Linked();
}

TMatch MatchStudents(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp,
                     const TEntIndexes* ready) {
  const std::size_t rows = CheckedRows(students, StudentFields, "élèves");
  CheckedRows(ent, EntLists, "ENT");
  std::unique_ptr<const TEntIndexes> own;
  const TAccountIndex& accounts = IndexFor(ent, true, &cp, ready, own);
  TMatch match(rows, true);
  match.Homonyms = accounts.Homonyms();
  // The students in pieces at once, each piece writing its own rows of the answer.
  InRowPieces(rows, [&](std::size_t from, std::size_t to) { MatchStudentRows(students, ent, accounts, from, to, match); });
  // The accounts' links, looked up once here, kept with the answer for the review list and a person's
  // confirmations.
  match.Linked = accounts.Linked();
  phases::Mark("comptes des élèves et rattachés");
  return match;
}

TMatch MatchTeachers(const TColumnTable& teachers, const TColumnTable& ent, const TEntIndexes* ready) {
  const std::size_t rows = CheckedRows(teachers, TeacherFields, "professeurs");
  CheckedRows(ent, EntLists, "ENT");
  std::unique_ptr<const TEntIndexes> own;
  const TAccountIndex& accounts = IndexFor(ent, false, nullptr, ready, own);
  TMatch match(rows, false);
  match.Homonyms = accounts.Homonyms();
  std::vector<std::uint32_t> found(rows);
  accounts.FindAll(teachers.View(TeaFirst), teachers.View(TeaLast), 0, rows, found.data());
  for (std::size_t t = 0; t < rows; ++t)
    if (found[t] != kNoRow) match.SetAccount(t, accounts.Row(found[t]));
  phases::Mark("comptes des professeurs");
  return match;
}

}  // namespace jumelor
