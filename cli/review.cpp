#include "cli/review.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "merge/merge.h"
#include "merge/near.h"
#include "text/codepage.h"
#include "text/loosefold.h"

namespace jumelor {

namespace {

// Column numbers, as the tables count them.
constexpr int EntId = 1, EntFirst = 3, EntLast = 4, EntFirstLink = 5;
constexpr int StuLast = 1, StuFirst = 2, StuId = 14;
constexpr int TeaLast = 1, TeaFirst = 2, TeaId = 3;
constexpr int GuardianLast(int n) { return 2 * n + 2; }
constexpr int GuardianFirst(int n) { return 2 * n + 3; }
constexpr std::uint32_t None = TMatchTrace::None;

// Lines are numbered as in their file, the header being line 1.
std::size_t LineOf(std::size_t row) { return row + 2; }

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One line of the list; the columns a list does not have are left out when it is written.
struct TLine {
  std::size_t Row = 0;         // of the export
  std::string_view Motif;      // UTF-8
  int Guardian = 0;            // students: 1..5, 0 for none
  std::string_view Code;       // ASCII
  std::uint32_t Account = None;  // ENT row
  std::string Reason;          // UTF-8
  std::string Others;          // in the code page
};

class TWriter {
public:
  TWriter(const CodePage& cp, const TColumnTable& pronote, const TColumnTable& ent, bool students)
      : cp_(cp), students_(students) {
    last_ = pronote[students ? StuLast : TeaLast].Entries();
    first_ = pronote[students ? StuFirst : TeaFirst].Entries();
    if (students) {
      for (int n = 1; n <= Guardians; ++n) {
        guardianLast_[n - 1] = pronote[GuardianLast(n)].Entries();
        guardianFirst_[n - 1] = pronote[GuardianFirst(n)].Entries();
      }
    }
    entId_ = ent[EntId].Entries();
    entFirst_ = ent[EntFirst].Entries();
    entLast_ = ent[EntLast].Entries();
    Words(students ? "ligne;nom;prenom;motif;responsable;nom_responsable;prenom_responsable;"
                     "code;compte_ENT;ligne_ENT;nom_ENT;prenom_ENT;raison;autres_comptes_ENT"
                   : "ligne;nom;prenom;motif;code;compte_ENT;ligne_ENT;nom_ENT;prenom_ENT;raison;autres_comptes_ENT");
    out_ += "\r\n";
  }

  void Write(const TLine& l) {
    Number(LineOf(l.Row));
    Sep().Data(last_[l.Row]);
    Sep().Data(first_[l.Row]);
    Sep().Words(l.Motif);
    if (students_) {
      Sep();
      if (l.Guardian > 0) {
        Number(static_cast<std::size_t>(l.Guardian));
        Sep().Data(guardianLast_[l.Guardian - 1][l.Row]);
        Sep().Data(guardianFirst_[l.Guardian - 1][l.Row]);
      } else {
        Sep().Sep();
      }
    }
    Sep().Data(l.Code);
    Sep();
    if (l.Account != None) {
      Data(entId_[l.Account]);
      Sep().Number(LineOf(l.Account));
      Sep().Data(entLast_[l.Account]);
      Sep().Data(entFirst_[l.Account]);
    } else {
      Sep().Sep().Sep();
    }
    Sep().Words(l.Reason);
    Sep().Data(l.Others);
    out_ += "\r\n";
  }

  // An ENT account as "identifier (ligne N)", or "(ligne N)" when it has no identifier.
  std::string Account(std::uint32_t e) const {
    const std::string_view id = entId_[e];
    return std::string(id) + (id.empty() ? "(ligne " : " (ligne ") + std::to_string(LineOf(e)) + ")";
  }
  std::string Convert(std::string_view utf8) const {
    return cp_.IsUtf8() || IsAscii(utf8) ? std::string(utf8) : cp_.FromUtf8(utf8);
  }
  std::string_view EntFirstOf(std::uint32_t e) const { return entFirst_[e]; }
  std::string_view EntLastOf(std::uint32_t e) const { return entLast_[e]; }
  std::string_view EntIdOf(std::uint32_t e) const { return entId_[e]; }
  std::string Take() { return std::move(out_); }

private:
  TWriter& Sep() {
    out_ += ';';
    return *this;
  }
  TWriter& Data(std::string_view text) {
    out_ += text;
    return *this;
  }
  // The program's own words, written in UTF-8, in the code page.
  TWriter& Words(std::string_view utf8) {
    if (cp_.IsUtf8() || IsAscii(utf8)) out_ += utf8;
    else out_ += cp_.FromUtf8(utf8);
    return *this;
  }
  TWriter& Number(std::size_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out_.append(buf, r.ptr);
    return *this;
  }

  const CodePage& cp_;
  bool students_;
  TEntries last_, first_, guardianLast_[Guardians], guardianFirst_[Guardians];
  TEntries entId_, entFirst_, entLast_;
  std::string out_;
};

// The accounts near the rows the merge found none for, with, for the accounts some other row took,
// the first row that took it.
class TMissedRows {
public:
  TMissedRows(const TColumnTable& pronote, int firstCol, int lastCol, const TColumnTable& ent,
              const TMatchTrace& trace, const TLooseFold& fold)
      : trace_(trace) {
    const TEntries first = pronote[firstCol].Entries(), last = pronote[lastCol].Entries();
    std::vector<TPersonNames> persons;
    for (std::uint32_t r = 0; r < trace.Account.size(); ++r) {
      if (trace.Account[r] != None) continue;
      index_.emplace(r, static_cast<std::uint32_t>(persons.size()));
      persons.push_back({first[r], last[r]});
    }
    if (persons.empty()) return;
    // Accounts some row took, as bits by ENT row.
    std::vector<std::uint64_t> taken((ent.Rows() + 63) / 64, 0);
    for (const std::uint32_t e : trace.Account)
      if (e != None) taken[e / 64] |= std::uint64_t{1} << (e % 64);
    lists_ = FindNearAccounts(persons, ent, trace.Profiled,
                              [&taken](std::uint32_t e) { return ((taken[e / 64] >> (e % 64)) & 1) != 0; }, fold);
    for (const TNearList& l : lists_) {
      if (l.Count > 0) ++withNear_;
      for (const TNearAccount& a : l.View())
        if (a.Taken) takenBy_.emplace(a.Row, None);
    }
    if (takenBy_.empty()) return;
    for (std::uint32_t r = 0; r < trace.Account.size(); ++r) {
      if (trace.Account[r] == None) continue;
      auto it = takenBy_.find(trace.Account[r]);
      if (it != takenBy_.end() && it->second == None) it->second = r;
    }
  }

  // The lines of row r, which has no account.
  void Write(TWriter& w, std::uint32_t r) const {
    TLine line;
    line.Row = r;
    line.Motif = "sans compte ENT";
    const TNearList& near = lists_.empty() ? empty_ : lists_[index_.at(r)];
    if (near.Count == 0) {
      line.Code = "AUCUN";
      line.Reason = "aucun compte ENT proche";
      w.Write(line);
      return;
    }
    for (const TNearAccount& a : near.View()) {
      line.Code = NearCode(a.How.Kind);
      line.Account = a.Row;
      line.Reason = NearReason(a.How);
      if (a.Taken) line.Reason += " ; compte déjà pris par la ligne " + std::to_string(LineOf(takenBy_.at(a.Row)));
      w.Write(line);
    }
  }

  std::size_t WithNear() const { return withNear_; }

private:
  const TMatchTrace& trace_;
  std::unordered_map<std::uint32_t, std::uint32_t> index_;    // export row -> person
  std::vector<TNearList> lists_;
  std::unordered_map<std::uint32_t, std::uint32_t> takenBy_;  // ENT row -> first export row
  std::size_t withNear_ = 0;
  TNearList empty_;
};

// The lines common to both lists for a row the merge matched: homonyms, an empty identifier.
class TMatchedRows {
public:
  TMatchedRows(const TColumnTable& ent, const TMatchTrace& trace) : trace_(trace) {
    if (trace.Homonyms.empty()) return;
    homonyms_ = trace.Homonyms;
    std::stable_sort(homonyms_.begin(), homonyms_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    groupAt_.assign(ent.Rows(), None);
    for (std::size_t i = homonyms_.size(); i-- > 0;) groupAt_[homonyms_[i].first] = static_cast<std::uint32_t>(i);
  }

  void Write(TWriter& w, std::uint32_t r, bool emptyId) const {
    const std::uint32_t e = trace_.Account[r];
    TLine line;
    line.Row = r;
    line.Account = e;
    if (!groupAt_.empty() && groupAt_[e] != None) {
      line.Motif = "plusieurs comptes ENT";
      line.Reason = "homonymes : le premier dans l'ordre du fichier ENT a été pris";
      for (std::size_t i = groupAt_[e]; i < homonyms_.size() && homonyms_[i].first == e; ++i)
        line.Others += (line.Others.empty() ? "" : ", ") + w.Account(homonyms_[i].second);
      w.Write(line);
    }
    if (emptyId) {
      line.Motif = "compte ENT sans identifiant";
      line.Reason = "l'identifiant du compte trouvé est vide";
      line.Others.clear();
      w.Write(line);
    }
  }

private:
  const TMatchTrace& trace_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> homonyms_;  // by first account
  std::vector<std::uint32_t> groupAt_;                              // by ENT row: its first homonym pair
};

struct TNearLink {
  TNearness How;
  std::size_t Order;  // of the link among the student's
  std::uint32_t Row;
};

}  // namespace

TMergeCounts CountStudents(const TColumnTable& students, const TColumnTable& ent, const TMatchTrace& trace) {
  TMergeCounts c;
  c.Rows = students.Rows();
  for (std::size_t s = 0; s < c.Rows; ++s) {
    if (!students[StuId].Get(s).empty()) ++c.WithId;
    for (int n = 1; n <= Guardians; ++n)
      if (!students[StuId + n].Get(s).empty()) ++c.GuardianIds;
  }
  for (const std::uint32_t e : trace.Account)
    if (e != None && ent[EntId].Get(e).empty()) ++c.EmptyId;
  return c;
}

TMergeCounts CountTeachers(const TColumnTable& teachers, const TColumnTable& ent, const TMatchTrace& trace) {
  TMergeCounts c;
  c.Rows = teachers.Rows();
  for (std::size_t t = 0; t < c.Rows; ++t)
    if (!teachers[TeaId].Get(t).empty()) ++c.WithId;
  for (const std::uint32_t e : trace.Account)
    if (e != None && ent[EntId].Get(e).empty()) ++c.EmptyId;
  return c;
}

TReview ReviewStudents(const TColumnTable& students, const TColumnTable& ent, const TMatchTrace& trace,
                       const CodePage& cp) {
  const TLooseFold fold(cp);
  const TMissedRows missed(students, StuFirst, StuLast, ent, trace, fold);
  const TMatchedRows matched(ent, trace);
  TWriter w(cp, students, ent, true);
  const TEntries entIds = ent[EntId].Entries();
  TEntries guardianLast[Guardians], guardianFirst[Guardians], slots[Guardians];
  for (int n = 1; n <= Guardians; ++n) {
    guardianLast[n - 1] = students[GuardianLast(n)].Entries();
    guardianFirst[n - 1] = students[GuardianFirst(n)].Entries();
    slots[n - 1] = students[StuId + n].Entries();
  }

  const std::vector<TMatchTrace::Link>& links = trace.Links;
  std::size_t at = 0;  // the links are in student order
  std::vector<TNearLink> near;
  for (std::uint32_t s = 0; s < trace.Account.size(); ++s) {
    const std::uint32_t e = trace.Account[s];
    if (e == None) {
      missed.Write(w, s);
      continue;
    }
    matched.Write(w, s, entIds[e].empty());
    while (at < links.size() && links[at].Student < s) ++at;
    std::size_t end = at;
    while (end < links.size() && links[end].Student == s) ++end;
    const std::span<const TMatchTrace::Link> own(links.data() + at, end - at);

    bool open[Guardians] = {};
    bool anyOpen = false;
    for (int n = 0; n < Guardians; ++n) {
      open[n] = (!guardianLast[n][s].empty() || !guardianFirst[n][s].empty()) && slots[n][s].empty();
      anyOpen = anyOpen || open[n];
    }
    bool anyReplaced = false;
    for (std::size_t i = 0; i < own.size() && !anyReplaced; ++i)
      for (std::size_t j = i + 1; j < own.size() && !anyReplaced; ++j)
        anyReplaced = own[i].Guardian != 0 && own[j].Guardian == own[i].Guardian && own[j].Target != own[i].Target;
    if (!anyOpen && !anyReplaced) continue;

    // The links that went to no guardian: what an open guardian is compared with.
    std::string unplaced;
    for (const TMatchTrace::Link& l : own) {
      if (l.Guardian != 0) continue;
      if (!unplaced.empty()) unplaced += ", ";
      if (l.Target == None) {
        unplaced += std::string(ent[EntFirstLink + l.Column].Get(e)) + w.Convert(" (aucun compte)");
      } else {
        unplaced += w.Account(l.Target) + " : " + std::string(w.EntLastOf(l.Target)) + " " +
                    std::string(w.EntFirstOf(l.Target));
      }
    }

    for (int n = 1; n <= Guardians; ++n) {
      for (std::size_t i = 0; i < own.size(); ++i) {
        if (own[i].Guardian != n) continue;
        std::size_t j = i + 1;
        while (j < own.size() && own[j].Guardian != n) ++j;
        if (j == own.size() || own[j].Target == own[i].Target) continue;
        TLine line;
        line.Row = s;
        line.Motif = "rattachement remplacé";
        line.Guardian = n;
        line.Account = own[i].Target;
        line.Reason = "remplacé par " + cp.ForMessage(w.Account(own[j].Target)) +
                      ", rattaché ensuite au même responsable";
        line.Others = w.Account(own[j].Target);
        w.Write(line);
      }
      if (!open[n - 1]) continue;
      near.clear();
      for (std::size_t i = 0; i < own.size(); ++i) {
        if (own[i].Guardian != 0 || own[i].Target == None) continue;
        const auto how = CompareNames(fold, guardianFirst[n - 1][s], guardianLast[n - 1][s], w.EntFirstOf(own[i].Target),
                                      w.EntLastOf(own[i].Target));
        if (how) near.push_back({*how, i, own[i].Target});
      }
      std::stable_sort(near.begin(), near.end(),
                       [](const TNearLink& a, const TNearLink& b) { return a.How.Kind < b.How.Kind; });
      if (near.size() > kMaxNear) near.resize(kMaxNear);
      TLine line;
      line.Row = s;
      line.Motif = "responsable sans identifiant";
      line.Guardian = n;
      line.Others = unplaced;
      if (near.empty()) {
        line.Code = "AUCUN";
        line.Reason = "aucun compte rattaché proche";
        w.Write(line);
      }
      for (const TNearLink& l : near) {
        line.Code = NearCode(l.How.Kind);
        line.Account = l.Row;
        line.Reason = NearReason(l.How);
        w.Write(line);
      }
    }
  }
  return {w.Take(), missed.WithNear()};
}

TReview ReviewTeachers(const TColumnTable& teachers, const TColumnTable& ent, const TMatchTrace& trace,
                       const CodePage& cp) {
  const TLooseFold fold(cp);
  const TMissedRows missed(teachers, TeaFirst, TeaLast, ent, trace, fold);
  const TMatchedRows matched(ent, trace);
  TWriter w(cp, teachers, ent, false);
  const TEntries entIds = ent[EntId].Entries();
  for (std::uint32_t t = 0; t < trace.Account.size(); ++t) {
    const std::uint32_t e = trace.Account[t];
    if (e == None) missed.Write(w, t);
    else matched.Write(w, t, entIds[e].empty());
  }
  return {w.Take(), missed.WithNear()};
}

}  // namespace jumelor
