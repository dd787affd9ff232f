#include "merge/review.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "base/bigbuffer.h"
#include "base/parallel.h"
#include "base/prefetch.h"
#include "load/columns.h"
#include "merge/dates.h"
#include "merge/index.h"
#include "merge/loosefold.h"
#include "merge/merge.h"
#include "merge/near.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/putbytes.h"

namespace jumelor {

namespace {

constexpr std::uint32_t None = kNoRow;

// Lines are numbered as in their file, the header being line 1.
std::size_t LineOf(std::size_t row) { return row + 2; }

// A piece of the list: the lines of this many rows that have lines (about a megabyte), in a buffer
// first this large.
constexpr std::size_t kRowsPerPiece = 2048;
constexpr std::size_t kPiece = 1 << 20;

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct TNearLink {
  TLinkedNear Near;
  std::uint32_t Row;
};

// One bit per ENT row: the merge's rows reach their accounts all over the ENT table, and a question
// asked of every one of them is best answered from memory that stays in the cache.
class TRowBits {
public:
  explicit TRowBits(std::size_t rows = 0) : words_((rows + 63) / 64, 0) {}
  void Set(std::uint32_t e) {
    words_[e / 64] |= std::uint64_t{1} << (e % 64);
    any_ = true;
  }
  bool operator[](std::uint32_t e) const { return any_ && ((words_[e / 64] >> (e % 64)) & 1) != 0; }

private:
  std::vector<std::uint64_t> words_;
  bool any_ = false;  // most sets are empty, and then no question reaches their memory
};

// The ENT rows whose identifier is empty, told by the entries alone: the identifiers' bytes lie all over
// the ENT text, which is not read again for them.
TRowBits EmptyIds(const TColumnTable& ent) {
  TRowBits bits(ent.Rows());
  if (ent.Lists() < EntId) return bits;
  const TColumnView id = ent.View(EntId);
  for (std::uint32_t e = 0; e < ent.Rows(); ++e)
    if (id.IsEmpty(e)) bits.Set(e);
  return bits;
}

// One link of a student's account that is not empty.
struct TLinkOf {
  std::uint32_t Target;   // the ENT row its identifier names, or None
  std::uint8_t Column;    // 0..3 for ENT columns 5..8
  std::uint8_t Guardian;  // 1..5: recorded under that guardian; 0: none
};

// The latest match of `slots`, which the list is made from.
const TMatch& LatestOf(const TResultSlots& slots) {
  if (slots.Latest() == nullptr) throw std::invalid_argument("aucune fusion depuis le chargement des fichiers");
  return *slots.Latest();
}

}  // namespace

struct TReviewList::TImpl {
  TImpl(const TColumnTable& pronote, const TColumnTable& ent, const TResultSlots& s, const CodePage& c,
        std::size_t rows)
      : cp(c), slots(s), match(LatestOf(s)), students(s.Students()), fold(c),
        rowsPerPiece(rows == 0 ? kRowsPerPiece : rows) {
    CheckedRows(pronote, students ? StudentFields : TeacherFields, students ? "élèves" : "professeurs");
    CheckedRows(ent, EntLists, "ENT");
    last = pronote.View(students ? StuLast : TeaLast);
    first = pronote.View(students ? StuFirst : TeaFirst);
    if (students) {
      for (int n = 1; n <= Guardians; ++n) {
        guardianLast[n - 1] = pronote.View(GuardianLast(n));
        guardianFirst[n - 1] = pronote.View(GuardianFirst(n));
      }
      for (int k = 0; k < EntLinks; ++k) links[k] = ent.View(EntFirstLink + k);
    }
    entId = ent.View(EntId);
    profile = ent.View(EntProfile);
    entFirst = ent.View(EntFirst);
    entLast = ent.View(EntLast);
    // The ENT's birth dates, when its file gives them (its list is empty when the field-name file or
    // the header does not name them): only a student has one in the export.
    if (students && EntHasBirthDates(ent)) {
      dates = true;
      entBirth = ent.View(EntBirth);
      birth = pronote.View(StuBirth);
    }
    // The program's words, in the code page once and for all.
    for (auto* w : {&sansCompte, &plusieurs, &sansId, &remplace, &sansIdentifiant, &aucunProche, &aucunRattache,
                    &homonymes, &idVide, &ligne, &aucunCompte, &dejaPris, &remplacePar, &memeResponsable,
                    &memeDate, &autreDate, &jumeau, &indecis, &parDate, &aucunDate, &plusieursDate, &autreNaissance,
                    &naissanceEnt, &naissanceExport, &aucuneAutre, &homonymeDe, &profil, &rattacheAbsent,
                    &autreFamille})
      *w = Convert(*w);
    // How sure a homonym's line is depends on the birth date and on whether another is as near: said
    // once for every line.
    for (const TBirth b : {TBirth::Same, TBirth::Unknown, TBirth::Differs})
      for (const bool doubt : {false, true}) {
        TNearness same;
        same.First.Rel = same.Last.Rel = TNameRel::Equal;
        homonymSure[static_cast<int>(b)][doubt ? 1 : 0] =
            Convert(NearCertainty(same, b, 0, false, doubt, false, students ? 1 : 0));
      }
    emptyId = EmptyIds(ent);
    takenBits = TRowBits(ent.Rows());
    for (std::uint32_t r = 0; r < match.Rows(); ++r)
      if (match.Account(r) != None) takenBits.Set(match.Account(r));
    // The accounts near the rows without one, and the homonyms' families, at once: neither reads what
    // the other writes, and each works on its own folding.
    InParallel(2, [&](std::size_t part) {
      if (part == 0) {
        FindNear(ent);
        return;
      }
      GroupHomonyms(ent);
      for (std::uint32_t r = 0; r < match.Rows(); ++r)
        if (HasLines(r)) lineRows.push_back(r);
      HomonymFamilies(ent, TLooseFold(fold));
    });
  }

  std::string Convert(std::string_view utf8) const {
    return cp.IsUtf8() || IsAscii(utf8) ? std::string(utf8) : cp.FromUtf8(utf8);
  }

  // --- What is worked out before the first line ---------------------------------------------------

  // The accounts near the rows without one and near the rows whose account has another birth date than
  // theirs, and, for those some other row took, the first such row.
  void FindNear(const TColumnTable& ent) {
    THugeArray<TPersonNames> persons;
    personOf.assign(match.Rows(), None);
    for (std::uint32_t r = 0; r < match.Rows(); ++r) {
      const std::uint32_t e = match.Account(r);
      if (e == None) {
        personOf[r] = static_cast<std::uint32_t>(persons.size());
        persons.push_back({first[r], last[r], dates ? birth[r] : std::string_view{}});
      } else if (dates && OtherBirth(r, e)) {
        personOf[r] = static_cast<std::uint32_t>(persons.size());
        persons.push_back({first[r], last[r], birth[r], e});
      } else {
        continue;
      }
      if (students)
        for (int n = 0; n < jumelor::Guardians; ++n)
          persons.back().Family[static_cast<std::size_t>(n)] = {guardianFirst[n][r], guardianLast[n][r]};
    }
    if (persons.empty()) return;
    // A student merge's answer keeps its accounts' rows; a teacher merge's are found again.
    THugeArray<std::uint32_t> own;
    std::span<const std::uint32_t> profiled;
    if (students && match.Linked) {
      profiled = match.Linked->Rows;
    } else {
      own = ProfileRows(ent.View(EntProfile), students ? StudentProfile : TeacherProfile);
      profiled = own;
    }
    near = FindNearAccounts(persons, ent, profiled,
                            [this](std::uint32_t e) { return takenBits[e]; }, fold, students ? match.Linked.get() : nullptr);
    for (std::uint32_t r = 0; r < match.Rows(); ++r) {
      if (personOf[r] == None) continue;
      const TNearList& l = near[personOf[r]];
      if (l.Proposed > 0 && match.Account(r) == None) ++nearMissed;
      for (const TNearAccount& a : l.View())
        if (a.Taken) takenBy.emplace(a.Row, None);
    }
    if (takenBy.empty()) return;
    // A few accounts among a million rows' accounts: a bit says which to look up.
    TRowBits asked(ent.Rows());
    for (const auto& [e, r] : takenBy) asked.Set(e);
    for (std::uint32_t r = 0; r < match.Rows(); ++r) {
      const std::uint32_t e = match.Account(r);
      if (e == None || !asked[e]) continue;
      auto it = takenBy.find(e);
      if (it->second == None) it->second = r;
    }
  }

  // Whether row r's account, ENT row e, has a known birth date other than the row's known one.
  bool OtherBirth(std::uint32_t r, std::uint32_t e) const {
    const std::uint32_t mine = ReadDate(birth[r]), theirs = ReadDate(entBirth[e]);
    return mine != 0 && theirs != 0 && mine != theirs;
  }

  // The later accounts of each homonym group, by the group's first account.
  void GroupHomonyms(const TColumnTable& ent) {
    homonyms = match.Homonyms;
    std::stable_sort(homonyms.begin(), homonyms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // What each row of the export needs of its account, found once, in row order: where the homonyms
    // of its account are listed (the account may be any of the group: the birth date chooses), and
    // whether its identifier is empty. Rows reach their accounts all over the ENT table, so the answers
    // for rows ahead are asked for early.
    rowInfo.assign(match.Rows(), kNoGroup);
    TRowBits hasHomonyms(ent.Rows());
    THugeArray<std::uint32_t> groupAt;  // by ENT row of any account of a group: the group's first pair
    if (!homonyms.empty()) {
      groupAt.assign(ent.Rows(), None);
      for (std::size_t i = homonyms.size(); i-- > 0;) {
        for (const std::uint32_t e : {homonyms[i].first, homonyms[i].second}) {
          hasHomonyms.Set(e);
          groupAt[e] = static_cast<std::uint32_t>(i);
        }
      }
      // A later account's entry must name its group's first pair too.
      for (std::size_t i = 0; i < homonyms.size(); ++i) groupAt[homonyms[i].second] = groupAt[homonyms[i].first];
    }
    for (std::size_t r = 0; r < match.Rows(); ++r) {
      if (r + kNear < match.Rows() && match.Account(r + kNear) != None && !groupAt.empty())
        Prefetch(&groupAt[match.Account(r + kNear)]);
      const std::uint32_t e = match.Account(r);
      if (e == None) continue;
      std::uint32_t info = hasHomonyms[e] ? groupAt[e] : kNoGroup;
      if (emptyId[e]) info |= kEmptyId;
      rowInfo[r] = info;
    }
  }

  // The accounts of homonym group `group`: its first, then the later ones in file order.
  void HomonymRows(std::uint32_t group, std::vector<std::uint32_t>& out) const {
    out.clear();
    const std::uint32_t head = homonyms[group].first;
    out.push_back(head);
    for (std::size_t i = group; i < homonyms.size() && homonyms[i].first == head; ++i)
      out.push_back(homonyms[i].second);
  }
  // Whether the birth date chose student r's account among the homonyms `rows`: exactly one carries it.
  bool DateChose(std::uint32_t r, const std::vector<std::uint32_t>& rows) const {
    const std::uint32_t born = dates ? ReadDate(birth[r]) : 0;
    if (born == 0) return false;
    std::size_t dated = 0;
    for (const std::uint32_t h : rows) dated += ReadDate(entBirth[h]) == born;
    return dated == 1;
  }
  // Whether the account the merge took for student r has a link that went to one of its guardians.
  bool FamilyConfirmed(std::uint32_t r) const {
    if (!students) return false;
    for (int k = 0; k < EntLinks; ++k)
      if (match.Link(r, k).Guardian != 0) return true;
    return false;
  }

  // The students whose account the merge took among homonyms, the birth date not choosing and no link
  // of it going to one of their guardians: which other homonyms no row holds have links to their
  // guardians (those are proposed instead), and whether the account taken has links to others only.
  void HomonymFamilies(const TColumnTable& ent, const TLooseFold& ownFold) {
    if (!students || homonyms.empty()) return;
    // The rows first, then their names: a vector of names grown one by one would be copied again and
    // again, and there may be a row in four.
    THugeArray<std::uint32_t> peopleRow;
    std::vector<std::uint32_t> group;
    for (std::uint32_t r = 0; r < match.Rows(); ++r) {
      const std::uint32_t g = rowInfo[r] & ~kEmptyId;
      if (g == kNoGroup || FamilyConfirmed(r)) continue;
      bool any = false;
      for (int n = 0; n < jumelor::Guardians && !any; ++n) any = !guardianLast[n].IsEmpty(r);
      if (!any) continue;
      HomonymRows(g, group);
      if (DateChose(r, group)) continue;
      peopleRow.push_back(r);
    }
    THugeArray<TPersonNames> people(peopleRow.size());
    for (std::size_t i = 0; i < peopleRow.size(); ++i) {
      const std::uint32_t r = peopleRow[i];
      TPersonNames& p = people[i];
      p.First = first[r];
      p.Last = last[r];
      for (int n = 0; n < jumelor::Guardians; ++n)
        p.Family[static_cast<std::size_t>(n)] = {guardianFirst[n][r], guardianLast[n][r]};
    }
    THugeArray<TFamilyQuestion> questions;
    THugeArray<std::uint32_t> askedRow;
    for (std::size_t i = 0; i < people.size(); ++i) {
      const std::uint32_t r = peopleRow[i], e = match.Account(r);
      bool resolved = false;
      for (int k = 0; k < EntLinks; ++k) resolved = resolved || match.Link(r, k).Target < kEmptyLink;
      if (resolved) otherFamily.push_back(r);
      HomonymRows(rowInfo[r] & ~kEmptyId, group);
      for (const std::uint32_t h : group)
        if (h != e && !takenBits[h]) {
          questions.push_back({&people[i], h});
          askedRow.push_back(r);
        }
    }
    if (!match.Linked) return;
    const std::vector<TFamily> families = FamiliesOf(questions, ent, *match.Linked, ownFold);
    for (std::size_t q = 0; q < questions.size(); ++q)
      if (families[q] > 0) familyHomonyms.emplace_back(askedRow[q], questions[q].Account);
  }

  // --- Writing ---------------------------------------------------------------------------------------

  // One thread's share of the writing: its own bytes and scratch; what the list found is only read.
  struct TWriter {
    explicit TWriter(const TImpl& shared) : sh(shared), fold(shared.fold) { out.resize(kPiece + (kPiece >> 2)); }

    // A piece is written into `out`, `used` bytes of it so far.
    void Put(std::string_view s) {
      const std::size_t n = s.size();
      if (used + n + 16 > out.size()) out.resize(std::max(2 * out.size(), used + n + 16));
      PutBytes(out.data() + used, s);
      used += n;
    }
    void Sep() {
      if (used + 16 > out.size()) out.resize(2 * out.size());
      out[used++] = kFieldSeparator;
    }
    void Number(std::size_t n) {
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, n);
      Put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    }
    // An ENT account as "identifier (ligne N)", or "(ligne N)" when it has no identifier.
    void Account(std::string& to, std::uint32_t e) {
      const std::string_view id = sh.entId[e];
      to.append(id);
      if (!id.empty()) to += ' ';
      to.append(sh.ligne);
      char buf[24];
      const auto r = std::to_chars(buf, buf + sizeof buf, LineOf(e));
      to.append(buf, r.ptr);
      to += ')';
    }

    void Header() {
      // The last column, accepter, is left empty for the person who checks the list to mark "oui".
      Put(sh.students ? "ligne;nom;prenom;motif;responsable;nom_responsable;prenom_responsable;"
                     "code;compte_ENT;ligne_ENT;nom_ENT;prenom_ENT;raison;autres_comptes_ENT;certitude;accepter\r\n"
                   : "ligne;nom;prenom;motif;code;compte_ENT;ligne_ENT;nom_ENT;prenom_ENT;raison;autres_comptes_ENT;"
                     "certitude;accepter\r\n");
    }

    // One line; `motif`, `why`, `rest` and `certainty` already in the code page.
    void Line(std::uint32_t row, std::string_view motif, int guardian, std::string_view code, std::uint32_t e,
              std::string_view why, std::string_view rest, std::string_view certainty = {}) {
      Number(LineOf(row));
      Sep();
      Put(sh.last[row]);
      Sep();
      Put(sh.first[row]);
      Sep();
      Put(motif);
      Sep();
      if (sh.students) {
        if (guardian > 0) {
          Number(static_cast<std::size_t>(guardian));
          Sep();
          Put(sh.guardianLast[guardian - 1][row]);
          Sep();
          Put(sh.guardianFirst[guardian - 1][row]);
          Sep();
        } else {
          Put(";;;");
        }
      }
      Put(code);
      Sep();
      if (e != None) {
        Put(sh.entId[e]);
        Sep();
        Number(LineOf(e));
        Sep();
        Put(sh.entLast[e]);
        Sep();
        Put(sh.entFirst[e]);
        Sep();
      } else {
        Put(";;;;");
      }
      Put(why);
      Sep();
      Put(rest);
      Sep();
      Put(certainty);
      Sep();
      Put("\r\n");
    }

    // The proposals of person list `list` for row r, under `motif`; none: one line with code AUCUN,
    // `none` its reason, when `none` is given.
    void Proposals(std::uint32_t r, const TNearList& list, std::string_view motif, std::string_view none) {
      if (list.Proposed == 0) {
        if (!none.empty()) Line(r, motif, 0, "AUCUN", None, none, {});
        return;
      }
      for (const TNearAccount& a : list.View()) {
        const bool head = &a == list.Items.data();
        reason = sh.Convert(NearReason(a.How, a.Birth));
        if (a.Taken) {
          reason += sh.dejaPris;
          char buf[24];
          const auto n = std::to_chars(buf, buf + sizeof buf, LineOf(sh.takenBy.at(a.Row)));
          reason.append(buf, n.ptr);
          reason += ')';
        }
        // The kinds found by the birth date say so already.
        const bool byDate = a.Kind >= TNearKind::DateAndFirst && a.Kind <= TNearKind::DateAndNames;
        if (a.Birth == TBirth::Same && !byDate) reason += sh.memeDate;
        if (a.Birth == TBirth::Differs) reason += sh.autreDate;
        // The first account is no answer when another carries its names and nothing tells them apart.
        if (head && list.Twin != kNoAccount) {
          reason += sh.jumeau;
          Account(reason, list.Twin);
          reason += sh.indecis;
        }
        sure = sh.Convert(NearCertainty(a.How, a.Birth, a.Score, a.Taken,
                                        head ? list.Twin != kNoAccount || list.CloseSecond : true, false, a.Family));
        Line(r, motif, 0, NearCode(a.Kind), a.Row, reason, {}, sure);
      }
    }

    // Row r, which the merge left without an account.
    void Missed(std::uint32_t r) {
      const std::uint32_t p = sh.personOf[r];
      Proposals(r, p == None ? sh.none : sh.near[p], sh.sansCompte, sh.aucunProche);
    }

    // Row r, which the merge matched with ENT row e: homonyms, another birth date, an empty identifier.
    void Matched(std::uint32_t r, std::uint32_t e) {
      if (const std::uint32_t group = sh.rowInfo[r] & ~sh.kEmptyId; group != sh.kNoGroup) {
        others.clear();
        // The accounts of the group that carry the row's birth date: the merge took the only one, if one.
        const std::uint32_t born = sh.dates ? ReadDate(sh.birth[r]) : 0;
        sh.HomonymRows(group, homonymRows);
        std::size_t dated = 0;
        for (const std::uint32_t h : homonymRows) {
          dated += born != 0 && ReadDate(sh.entBirth[h]) == born;
          if (h == e) continue;
          if (!others.empty()) others += ", ";
          Account(others, h);
        }
        if (born == 0) reason = sh.homonymes;
        else if (dated == 1) reason = sh.parDate;
        else reason = sh.homonymes + (dated == 0 ? sh.aucunDate : sh.plusieursDate);
        while (otherAt < sh.otherFamily.size() && sh.otherFamily[otherAt] < r) ++otherAt;
        const bool otherFamily = otherAt < sh.otherFamily.size() && sh.otherFamily[otherAt] == r;
        if (otherFamily) reason += sh.autreFamille;
        Line(r, sh.plusieurs, 0, {}, e, reason, others);
        // Unless the birth date chose: for a student, each other homonym no row holds whose links go to
        // the student's guardians; for a teacher, each other homonym no row holds.
        if (born == 0 || dated != 1) {
          candidates.clear();
          if (sh.students) {
            while (familyAt < sh.familyHomonyms.size() && sh.familyHomonyms[familyAt].first < r) ++familyAt;
            for (std::size_t i = familyAt; i < sh.familyHomonyms.size() && sh.familyHomonyms[i].first == r; ++i)
              candidates.push_back(sh.familyHomonyms[i].second);
          } else {
            for (const std::uint32_t h : homonymRows)
              if (h != e && !sh.takenBits[h]) candidates.push_back(h);
          }
          if (candidates.size() > kMaxNear) candidates.resize(kMaxNear);
          for (const std::uint32_t h : candidates) {
            const TBirth b = born == 0 ? TBirth::Unknown : CompareBirth(born, ReadDate(sh.entBirth[h]));
            reason = sh.homonymeDe;
            Account(reason, e);
            if (b == TBirth::Same) reason += sh.memeDate;
            if (b == TBirth::Differs) reason += sh.autreDate;
            const bool doubt = candidates.size() > 1 || !sh.students;
            Line(r, sh.plusieurs, 0, NearCode(TNearKind::Homonym), h, reason, {},
                 sh.homonymSure[static_cast<int>(b)][doubt ? 1 : 0]);
          }
        }
      }
      if (sh.dates && sh.personOf[r] != None) {
        // Matched by its names with an account of another birth date: the accounts of the row's date
        // whose names are near are proposed instead.
        const TNearList& list = sh.near[sh.personOf[r]];
        reason = sh.naissanceEnt;
        reason.append(sh.entBirth[e]);
        reason += sh.naissanceExport;
        reason.append(sh.birth[r]);
        reason += ')';
        if (list.Proposed == 0) reason += sh.aucuneAutre;
        Line(r, sh.autreNaissance, 0, {}, e, reason, {});
        Proposals(r, list, sh.autreNaissance, {});
      }
      if ((sh.rowInfo[r] & sh.kEmptyId) != 0) Line(r, sh.sansId, 0, {}, e, sh.idVide, {});
    }

    // The guardians of student s, matched with ENT row e, whose links are `own`.
    void GuardianLines(std::uint32_t s, std::uint32_t e, std::span<const TLinkOf> own) {
      const unsigned openMask = sh.OpenGuardians(s);
      if (openMask == 0 && !TImpl::AnyReplaced(own)) return;
      bool open[jumelor::Guardians] = {};
      for (int n = 0; n < jumelor::Guardians; ++n) open[n] = (openMask >> n & 1u) != 0;

      // The links that went to no guardian: what an open guardian is compared with.
      foldedTargets = 0;
      unplaced.clear();
      bool anyAbsent = false;
      for (const TLinkOf& l : own) {
        if (l.Guardian != 0) continue;
        if (!unplaced.empty()) unplaced += ", ";
        if (l.Target == None) {
          unplaced.append(sh.links[l.Column][e]);
          unplaced.append(sh.aucunCompte);
          anyAbsent = true;
        } else {
          Account(unplaced, l.Target);
          unplaced += " : ";
          unplaced.append(sh.entLast[l.Target]);
          unplaced += ' ';
          unplaced.append(sh.entFirst[l.Target]);
        }
      }

      for (int n = 1; n <= jumelor::Guardians; ++n) {
        for (std::size_t i = 0; i < own.size(); ++i) {
          if (own[i].Guardian != n) continue;
          std::size_t j = i + 1;
          while (j < own.size() && own[j].Guardian != n) ++j;
          if (j == own.size() || own[j].Target == own[i].Target) continue;
          others.clear();
          Account(others, own[j].Target);
          // The replacing account's profile says whose it is: a guardian's, or another's (a teacher's).
          reason = sh.remplacePar + others + sh.profil;
          reason.append(sh.profile[own[j].Target]);
          reason += sh.memeResponsable;
          Line(s, sh.remplace, n, {}, own[i].Target, reason, others);
        }
        if (!open[n - 1]) continue;
        nearLinks.clear();
        // The student's unplaced accounts are folded once, for the first open guardian that needs them.
        std::size_t k = 0;
        for (const TLinkOf& l : own) {
          if (l.Guardian != 0 || l.Target == None) continue;
          if (k == 0) person.Set(fold, sh.guardianFirst[n - 1][s], sh.guardianLast[n - 1][s]);
          if (k == targets.size()) targets.emplace_back();
          if (k >= foldedTargets) {
            targets[k].Set(fold, sh.entFirst[l.Target], sh.entLast[l.Target]);
            foldedTargets = k + 1;
          }
          if (const auto near = LinkedNear(fold, person, targets[k])) nearLinks.push_back({*near, l.Target});
          ++k;
        }
        std::stable_sort(nearLinks.begin(), nearLinks.end(),
                         [](const TNearLink& a, const TNearLink& b) { return a.Near.Score > b.Near.Score; });
        if (nearLinks.size() > kMaxNear) nearLinks.resize(kMaxNear);
        if (nearLinks.empty()) {
          reason = sh.aucunRattache;
          if (anyAbsent) reason += sh.rattacheAbsent;
          Line(s, sh.sansIdentifiant, n, "AUCUN", None, reason, unplaced);
        }
        for (std::size_t i = 0; i < nearLinks.size(); ++i) {
          const TLinkedNear& l = nearLinks[i].Near;
          reason = sh.Convert(NearReason(l.How, TBirth::Unknown));
          const bool doubt = nearLinks.size() > 1 && (i > 0 || nearLinks[1].Near.Score + 20 >= l.Score);
          sure = sh.Convert(NearCertainty(l.How, TBirth::Unknown, l.Score, false, doubt, true));
          Line(s, sh.sansIdentifiant, n, NearCode(l.Kind), nearLinks[i].Row, reason, unplaced, sure);
        }
      }
    }

    void Row(std::uint32_t r) {
      const std::uint32_t e = sh.match.Account(r);
      if (e == None) {
        Missed(r);
        return;
      }
      Matched(r, e);
      if (!sh.students) return;
      TLinkOf own[EntLinks];
      GuardianLines(r, e, std::span<const TLinkOf>(own, sh.LinksOf(r, own)));
    }

    // The rows with lines [from, to) of sh.lineRows as lines, after the header when `header`. The bytes
    // are View() until the next call.
    void Write(std::size_t from, std::size_t to, bool header) {
      used = 0;
      if (header) Header();
      if (from == to) return;
      // The rows come in order: where each sorted list reaches them is followed, not searched for.
      const std::uint32_t first = sh.lineRows[from];
      otherAt = static_cast<std::size_t>(std::lower_bound(sh.otherFamily.begin(), sh.otherFamily.end(), first) -
                                         sh.otherFamily.begin());
      familyAt = static_cast<std::size_t>(
          std::lower_bound(sh.familyHomonyms.begin(), sh.familyHomonyms.end(),
                           std::pair<std::uint32_t, std::uint32_t>{first, 0}) -
          sh.familyHomonyms.begin());
      for (std::size_t i = from; i < to; ++i) {
        Ahead(i);
        Row(sh.lineRows[i]);
      }
    }
    std::string_view View() const { return {out.data(), used}; }

    // The ENT accounts a line names lie anywhere in the ENT table, far beyond the caches, and a loop
    // that waits for each in turn spends its time waiting. So the rows ahead ask for them early: the
    // entries kFar rows ahead, the bytes they point to kNear rows ahead (by then the entries are in), and
    // for homonyms, whose later accounts are known only from the entries, those at the last step.
    static constexpr std::size_t kFar = 24, kNear = 12, kLast = 4;
    void Entries(std::uint32_t e) const {
      sh.entId.PrefetchEntry(e);
      sh.entLast.PrefetchEntry(e);
      sh.entFirst.PrefetchEntry(e);
    }
    void Texts(std::uint32_t e) const {
      sh.entId.PrefetchText(e);
      sh.entLast.PrefetchText(e);
      sh.entFirst.PrefetchText(e);
    }
    // The unplaced links of the student of row r: calls f(ENT row) for each.
    template <class F>
    void Unplaced(std::size_t r, F f) const {
      for (int k = 0; k < EntLinks; ++k)
        if (const TLinkFound l = sh.match.Link(r, k); l.Guardian == 0 && l.Target < kEmptyLink) f(l.Target);
    }
    // `i`: the row at hand in sh.lineRows; those ahead of it are asked for.
    void Ahead(std::size_t i) {
      const std::size_t rows = sh.lineRows.size();
      const auto row = [this](std::size_t k) { return sh.lineRows[k]; };
      if (i + kFar < rows) {
        if (const std::uint32_t group = sh.rowInfo[row(i + kFar)] & ~sh.kEmptyId; group != sh.kNoGroup) {
          Prefetch(&sh.homonyms[group]);
          Entries(sh.match.Account(row(i + kFar)));
        }
        if (sh.students) Unplaced(row(i + kFar), [this](std::uint32_t g) { Entries(g); });
      }
      if (i + kNear < rows) {
        if (const std::uint32_t group = sh.rowInfo[row(i + kNear)] & ~sh.kEmptyId; group != sh.kNoGroup) {
          Texts(sh.match.Account(row(i + kNear)));
          const std::uint32_t head = sh.homonyms[group].first;
          sh.entId.PrefetchEntry(head);
          for (std::size_t h = group; h < sh.homonyms.size() && sh.homonyms[h].first == head; ++h)
            sh.entId.PrefetchEntry(sh.homonyms[h].second);
        }
        if (sh.students) Unplaced(row(i + kNear), [this](std::uint32_t g) { Texts(g); });
      }
      if (i + kLast < rows) {
        if (const std::uint32_t group = sh.rowInfo[row(i + kLast)] & ~sh.kEmptyId; group != sh.kNoGroup) {
          const std::uint32_t head = sh.homonyms[group].first;
          sh.entId.PrefetchText(head);
          for (std::size_t h = group; h < sh.homonyms.size() && sh.homonyms[h].first == head; ++h)
            sh.entId.PrefetchText(sh.homonyms[h].second);
        }
      }
    }

    const TImpl& sh;
    TLooseFold fold;  // its own: under UTF-8 the folding remembers the characters it meets
    std::string out, unplaced, others, reason, sure;
    std::vector<std::uint32_t> homonymRows, candidates;
    std::size_t used = 0;
    std::size_t otherAt = 0, familyAt = 0;  // in sh.otherFamily and sh.familyHomonyms, at the row at hand
    TLooseNames person;
    std::vector<TLooseNames> targets;  // the unplaced accounts of the student at hand, folded
    std::size_t foldedTargets = 0;
    std::vector<TNearLink> nearLinks;
  };

  // The list is written in rounds: each writer takes the next rowsPerPiece rows that have lines, all of
  // them at once on the processor's cores, and their pieces are handed over in row order. While the
  // caller writes one round out, the next is made on another thread, by the other set of writers.
  std::string_view Next() {
    for (;;) {
      while (given < written) {
        const std::string_view piece = writers[current][given++].View();
        if (!piece.empty()) return piece;
      }
      if (!NextRound()) return {};
    }
  }

  bool NextRound() {
    if (!roundsBegun) {
      roundsBegun = true;
      StartRound(current ^ 1);
    }
    if (!ahead.Started()) return false;
    ahead.Wait();
    current ^= 1;
    given = 0;
    written = shareCount[current];
    StartRound(current ^ 1);
    return true;
  }

  // The next round's rows shared among the writers of set `set`, made on another thread; nothing once
  // every row is written.
  void StartRound(std::size_t set) {
    const std::size_t rows = lineRows.size();
    if (headerDone && nextRow == rows) return;
    if (writers[set].empty()) {
      const std::size_t threads = HardwareThreads();
      writers[set].reserve(threads);
      for (std::size_t i = 0; i < threads; ++i) writers[set].emplace_back(*this);
    }
    struct TShare {
      std::size_t From, To;
    };
    std::vector<TShare> shares;
    while (shares.size() < writers[set].size() && nextRow < rows) {
      const std::size_t from = nextRow, to = std::min(rows, from + rowsPerPiece);
      shares.push_back({from, to});
      nextRow = to;
    }
    if (shares.empty()) shares.push_back({rows, rows});  // the header alone
    const bool header = !headerDone;
    headerDone = true;
    shareCount[set] = shares.size();
    ahead.Start([this, set, header, shares = std::move(shares)] {
      InParallel(shares.size(), [&](std::size_t i) {
        writers[set][i].Write(shares[i].From, shares[i].To, header && i == 0);
      });
    });
  }

  // Whether slot k of row r holds no identifier (or an empty one), told without reading the identifiers'
  // bytes, which lie all over the ENT text.
  bool SlotEmpty(std::size_t r, int k) const {
    const std::uint32_t e = slots.Slot(r, k);
    if (e == None) return true;
    if (e == TResultSlots::kCarried) return slots.Carried(r, k).empty();
    return emptyId[e];
  }

  // The links of the account of student r that are not empty, into `out`: how many.
  std::size_t LinksOf(std::size_t r, TLinkOf* out) const {
    std::size_t n = 0;
    for (int k = 0; k < EntLinks; ++k) {
      const TLinkFound l = match.Link(r, k);
      if (l.Target != kEmptyLink) out[n++] = {l.Target, static_cast<std::uint8_t>(k), l.Guardian};
    }
    return n;
  }
  // The guardians of student s the export names but who got no identifier: bit n - 1 for guardian n.
  // Told by the entries alone: reading five guardians' texts for every student costs more than the rest.
  unsigned OpenGuardians(std::size_t s) const {
    unsigned open = 0;
    for (int n = 0; n < jumelor::Guardians; ++n)
      if ((!guardianLast[n].IsEmpty(s) || !guardianFirst[n].IsEmpty(s)) && SlotEmpty(s, n + 1)) open |= 1u << n;
    return open;
  }
  // Whether a later link of `own` went to the guardian of an earlier one, with another account.
  static bool AnyReplaced(std::span<const TLinkOf> own) {
    for (std::size_t i = 0; i < own.size(); ++i)
      for (std::size_t j = i + 1; j < own.size(); ++j)
        if (own[i].Guardian != 0 && own[j].Guardian == own[i].Guardian && own[j].Target != own[i].Target) return true;
    return false;
  }
  // Whether row r has a line in the list: without an account; among homonyms, of an account with an
  // empty identifier or another birth date; a student with a guardian left without an identifier or a
  // link replaced. What the writers would find, told before they start.
  bool HasLines(std::uint32_t r) const {
    const std::uint32_t e = match.Account(r);
    if (e == None || rowInfo[r] != kNoGroup) return true;
    if (dates && OtherBirth(r, e)) return true;
    if (!students) return false;
    if (OpenGuardians(r) != 0) return true;
    TLinkOf own[EntLinks];
    return AnyReplaced(std::span<const TLinkOf>(own, LinksOf(r, own)));
  }

  const CodePage& cp;
  const TResultSlots& slots;
  const TMatch& match;
  const bool students;
  const TLooseFold fold;
  const std::size_t rowsPerPiece;
  TColumnView last, first, guardianLast[jumelor::Guardians], guardianFirst[jumelor::Guardians], links[EntLinks];
  TColumnView entId, entFirst, entLast, profile;
  TColumnView birth, entBirth;  // the students' and the accounts' birth dates, when the ENT gives them
  bool dates = false;

  THugeArray<TNearList> near;                                // of the persons, by personOf
  THugeArray<std::uint32_t> personOf;                        // by export row: its person in `near`, or None
  // Students whose account is a homonym's: (row, another homonym whose links go to its guardians), in
  // row order; and the rows whose account has links to other guardians only.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> familyHomonyms;
  std::vector<std::uint32_t> otherFamily;
  TRowBits takenBits;                                        // the ENT rows some row's account is
  std::unordered_map<std::uint32_t, std::uint32_t> takenBy;  // ENT row -> the first export row that took it
  std::size_t nearMissed = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> homonyms;  // by first account
  // By export row: the first of its account's homonyms in `homonyms`, or kNoGroup; kEmptyId added
  // when the account's identifier is empty.
  static constexpr std::uint32_t kEmptyId = 0x80000000u, kNoGroup = 0x7FFFFFFFu;
  THugeArray<std::uint32_t> rowInfo;
  THugeArray<std::uint32_t> lineRows;  // the export rows that have lines, in order
  TRowBits emptyId;
  const TNearList none{};

  std::size_t nextRow = 0;  // where the next round of writing starts
  bool headerDone = false, roundsBegun = false;
  std::vector<TWriter> writers[2];  // the set whose pieces are given, and the set making the next round
  std::size_t shareCount[2] = {0, 0};
  std::size_t current = 0;
  std::size_t given = 0, written = 0;  // of the current set's pieces

  std::string sansCompte = "sans compte ENT", plusieurs = "plusieurs comptes ENT",
              sansId = "compte ENT sans identifiant", remplace = "rattachement remplacé",
              sansIdentifiant = "responsable sans identifiant", aucunProche = "aucun compte ENT proche",
              aucunRattache = "aucun des comptes rattachés à l'élève n'a un nom proche",
              homonymes = "homonymes : le premier dans l'ordre du fichier ENT a été pris",
              idVide = "le compte trouvé dans l'ENT n'a pas d'identifiant : complétez-le dans l'ENT, puis refaites la fusion",
              ligne = "(ligne ", aucunCompte = " (identifiant absent du fichier ENT)",
              dejaPris = " (compte déjà pris par la ligne ", remplacePar = "remplacé par ",
              memeResponsable = ", rattaché ensuite au même responsable",
              // No ";" in a reason: it would cut the line's columns.
              memeDate = ", même date de naissance", autreDate = ", date de naissance différente",
              jumeau = ", homonymes : même nom et prénom que le compte ",
              indecis = ", que ni les noms ni la date de naissance ne départagent : à vérifier",
              parDate = "homonymes : le seul qui a la date de naissance de l'élève a été pris",
              aucunDate = ", aucun n'a la date de naissance de l'élève",
              plusieursDate = ", plusieurs ont la date de naissance de l'élève",
              autreNaissance = "compte ENT d'une autre date de naissance",
              naissanceEnt = "le compte pris par la fusion est d'une autre date de naissance (ENT : ",
              naissanceExport = ", export : ", aucuneAutre = ", et aucun compte proche n'a celle de l'export",
              homonymeDe = "homonyme du compte pris ", profil = ", de profil ",
              autreFamille = ", mais ses comptes rattachés sont ceux d'autres responsables que ceux de l'élève",
              rattacheAbsent = ", et un rattachement de l'élève nomme un identifiant absent du fichier ENT : à corriger dans l'ENT";

  std::string homonymSure[3][2];  // by TBirth and whether another homonym is as near

  TBackground ahead;  // last: waited for before the writers go
};

TReviewList::TReviewList(const TColumnTable& pronote, const TColumnTable& ent, const TResultSlots& slots,
                         const CodePage& cp, std::size_t rowsPerPiece)
    : impl_(std::make_unique<TImpl>(pronote, ent, slots, cp, rowsPerPiece)) {}

TReviewList::~TReviewList() = default;

std::size_t TReviewList::NearMissed() const { return impl_->nearMissed; }

std::string_view TReviewList::Next() { return impl_->Next(); }

std::string TReviewList::Rest() {
  std::string all;
  for (std::string_view piece = Next(); !piece.empty(); piece = Next()) all += piece;
  return all;
}

TMergeCounts CountMerged(const TColumnTable& ent, const TResultSlots& slots) {
  TMergeCounts c;
  c.Rows = slots.Rows();
  const TRowBits emptyId = EmptyIds(ent);
  const auto filled = [&](std::size_t r, std::uint32_t e, int k) {
    if (e == None) return false;
    return e == TResultSlots::kCarried ? !slots.Carried(r, k).empty() : !emptyId[e];
  };
  const TMatch* latest = slots.Latest();
  std::uint32_t slot[1 + Guardians];
  for (std::size_t r = 0; r < c.Rows; ++r) {
    slots.SlotsOf(r, slot);
    c.WithId += filled(r, slot[0], 0);
    for (int n = 1; n < slots.Width(); ++n) c.GuardianIds += filled(r, slot[n], n);
    // A row matched with an account whose identifier is empty has an account all the same.
    if (latest != nullptr && latest->Account(r) != None && emptyId[latest->Account(r)]) ++c.EmptyId;
  }
  return c;
}

}  // namespace jumelor
