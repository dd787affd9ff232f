#include "reference/literal.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "load/columns.h"
#include "merge/dates.h"
#include "merge/loosefold.h"
#include "merge/merge.h"
#include "merge/nearlist.h"
#include "text/codepage.h"
#include "text/fields.h"

namespace jumelor {

namespace {

bool HasNames(const TColumnTable& ent, std::size_t e, std::string_view profile, std::string_view first,
              std::string_view last) {
  return FoldedEqual(ent[EntProfile].Get(e), profile) && FoldedEqual(ent[EntFirst].Get(e), first) &&
         FoldedEqual(ent[EntLast].Get(e), last);
}

// Every row of `profile` with those names, and the answer: the first, or the only one born on `born`.
std::uint32_t Account(const TColumnTable& ent, std::string_view profile, std::string_view first,
                      std::string_view last, std::uint32_t born, bool withBirth) {
  std::vector<std::uint32_t> all;
  for (std::size_t e = 0; e < ent.Rows(); ++e)
    if (HasNames(ent, e, profile, first, last)) all.push_back(static_cast<std::uint32_t>(e));
  if (all.empty()) return kNoRow;
  if (!withBirth || born == 0) return all.front();
  std::vector<std::uint32_t> dated;
  for (const std::uint32_t e : all)
    if (ReadDate(ent[EntBirth].Get(e)) == born) dated.push_back(e);
  return dated.size() == 1 ? dated.front() : all.front();
}

// Every account of the profile whose names repeat an earlier one's, with that earlier first one.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Homonyms(const TColumnTable& ent, std::string_view profile) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::size_t e = 0; e < ent.Rows(); ++e) {
    if (!FoldedEqual(ent[EntProfile].Get(e), profile)) continue;
    for (std::size_t f = 0; f < e; ++f)
      if (HasNames(ent, f, profile, ent[EntFirst].Get(e), ent[EntLast].Get(e))) {
        out.emplace_back(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(e));
        break;
      }
  }
  return out;
}

}  // namespace

TMatch MatchStudentsLiteral(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp) {
  const std::size_t rows = CheckedRows(students, StudentFields, "élèves");
  CheckedRows(ent, EntLists, "ENT");
  const bool withBirth = EntHasBirthDates(ent);
  TMatch match(rows, true);
  match.Homonyms = Homonyms(ent, StudentProfile);
  for (std::size_t s = 0; s < rows; ++s) {
    const std::uint32_t e = Account(ent, StudentProfile, students[StuFirst].Get(s), students[StuLast].Get(s),
                                    ReadDate(students[StuBirth].Get(s)), withBirth);
    if (e == kNoRow) continue;
    match.SetAccount(s, e);
    for (int k = 0; k < EntLinks; ++k) {
      const std::string_view link = ent[EntFirstLink + k].Get(e);
      if (link.empty()) continue;
      const int found = ent[EntId].IndexOf(link, cp);
      TLinkFound l{found < 0 ? kNoRow : static_cast<std::uint32_t>(found), 0};
      for (int n = 1; n <= Guardians && found >= 0; ++n) {
        const auto g = static_cast<std::size_t>(found);
        if (FoldedEqual(ent[EntLast].Get(g), students[GuardianLast(n)].Get(s)) &&
            FoldedEqual(ent[EntFirst].Get(g), students[GuardianFirst(n)].Get(s))) {
          l.Guardian = static_cast<std::uint8_t>(n);
          break;
        }
      }
      match.SetLink(s, k, l);
    }
  }
  return match;
}

TMatch MatchTeachersLiteral(const TColumnTable& teachers, const TColumnTable& ent) {
  const std::size_t rows = CheckedRows(teachers, TeacherFields, "professeurs");
  CheckedRows(ent, EntLists, "ENT");
  TMatch match(rows, false);
  match.Homonyms = Homonyms(ent, TeacherProfile);
  for (std::size_t t = 0; t < rows; ++t)
    match.SetAccount(t, Account(ent, TeacherProfile, teachers[TeaFirst].Get(t), teachers[TeaLast].Get(t), 0, false));
  return match;
}

TNearList FindNearAccountsLiteral(const TPersonNames& person, const TColumnTable& ent,
                                  std::span<const std::uint32_t> rows, const std::function<bool(std::uint32_t)>& taken,
                                  const TLooseFold& fold, const CodePage* links) {
  const TColumnView entFirst = ent.View(EntFirst), entLast = ent.View(EntLast);
  const std::uint32_t born = ReadDate(person.Birth);
  const bool withBirth = ent.Lists() >= kEntBirthList && ent[kEntBirthList].Count() == ent.Rows();
  const TColumnView entBirth = withBirth ? ent.View(kEntBirthList) : TColumnView();
  TLooseNames p, a;
  p.Set(fold, person.First, person.Last);
  std::vector<TNearAccount> all;
  TNearCounts counts;
  for (const std::uint32_t e : rows) {
    a.Set(fold, entFirst[e], entLast[e]);
    const std::uint32_t accountBorn = withBirth ? ReadDate(entBirth[e]) : 0;
    counts.Count(a.FoldedFirst.empty() ? 0 : TNearCounts::KeyOf(a.FoldedFirst),
                 a.FoldedLast.empty() ? 0 : TNearCounts::KeyOf(a.FoldedLast), accountBorn);
    const TNearness how = CompareNames(fold, p, a);
    const TBirth birth = withBirth ? CompareBirth(born, accountBorn) : TBirth::Unknown;
    if (IsNearCandidate(how, birth)) all.push_back(NearCandidate(e, taken(e), how, birth));
  }
  std::sort(all.begin(), all.end(), NearBefore);
  TNearList list;
  for (std::size_t i = 0; i < all.size() && i < kKeptNear; ++i) list.Items[list.Count++] = all[i];
  if (links != nullptr && ent.Lists() >= EntLastLink) {
    // Each link looked up from the top of the identifiers.
    for (std::size_t i = 0; i < list.Count; ++i) {
      std::vector<std::uint32_t> targets;
      for (int k = 0; k < EntLinks; ++k) {
        const std::string_view link = ent[EntFirstLink + k].Get(list.Items[i].Row);
        if (link.empty()) continue;
        std::uint32_t found = kNoAccount;
        for (std::uint32_t e = 0; e < ent.Rows() && found == kNoAccount; ++e)
          if (links->SameText(ent[EntId].Get(e), link)) found = e;
        targets.push_back(found);
      }
      list.Items[i].Family = FamilyOf(person, targets, entFirst, entLast, fold);
    }
  }
  FinishNearList(list, person, counts, entFirst, entLast, withBirth ? &entBirth : nullptr, fold);
  return list;
}

}  // namespace jumelor
