#include "cli/review.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/codepage.h"
#include "text/fields.h"

namespace jumelor {

namespace {

// Column numbers, as the tables count them.
constexpr int EntId = 1, EntProfile = 2, EntFirst = 3, EntLast = 4, EntFirstLink = 5, EntLastLink = 8;
constexpr int StuLast = 1, StuFirst = 2, StuId = 14, Guardians = 5;
constexpr int TeaLast = 1, TeaFirst = 2, TeaId = 3;
constexpr int GuardianLast(int n) { return 2 * n + 2; }
constexpr int GuardianFirst(int n) { return 2 * n + 3; }

// The ENT accounts of one profile by folded names, each name with its rows in file order: the first is
// the one the merge takes.
class AccountsByName {
public:
  AccountsByName(const TColumnTable& ent, std::string_view profile) {
    for (std::size_t e = 0; e < ent.Rows(); ++e)
      if (FoldedEqual(ent[EntProfile].Get(e), profile)) rows_[Key(ent[EntFirst].Get(e), ent[EntLast].Get(e))].push_back(e);
  }
  const std::vector<std::size_t>* Find(std::string_view first, std::string_view last) const {
    auto it = rows_.find(Key(first, last));
    return it == rows_.end() ? nullptr : &it->second;
  }

private:
  // The length first, so no pair of names can run into another.
  static std::string Key(std::string_view first, std::string_view last) {
    return std::to_string(first.size()) + ':' + Fold(first) + Fold(last);
  }
  std::unordered_map<std::string, std::vector<std::size_t>> rows_;
};

class Writer {
public:
  explicit Writer(const CodePage& cp) : cp_(cp) {}
  // Data text goes in as it is; the program's own words are converted from UTF-8.
  Writer& Data(std::string_view text) {
    Sep();
    out_ += text;
    return *this;
  }
  Writer& Words(std::string_view utf8) {
    Sep();
    out_ += cp_.IsUtf8() ? std::string(utf8) : cp_.FromUtf8(utf8);
    return *this;
  }
  Writer& Number(std::size_t n) { return Data(std::to_string(n)); }
  void EndLine() {
    out_ += "\r\n";
    first_ = true;
  }
  // An ENT account as "identifier (ligne N)", or "(ligne N)" when it has no identifier.
  std::string Account(const TColumnTable& ent, std::size_t e) const {
    const std::string_view id = ent[EntId].Get(e);
    return std::string(id) + (id.empty() ? "" : " ") + Convert("(ligne ") + std::to_string(e + 2) + ")";
  }
  std::string Convert(std::string_view utf8) const { return cp_.IsUtf8() ? std::string(utf8) : cp_.FromUtf8(utf8); }
  std::string Take() { return std::move(out_); }

private:
  void Sep() {
    if (!first_) out_ += ';';
    first_ = false;
  }
  const CodePage& cp_;
  std::string out_;
  bool first_ = true;
};

// Writes the lines common to both merges for row r, given the accounts its names fit (null: none);
// answers them back.
const std::vector<std::size_t>* ReviewMatch(Writer& w, const TColumnTable& ent, const std::vector<std::size_t>* found,
                                            std::string_view last, std::string_view first, std::size_t r,
                                            int emptyColumns) {
  auto start = [&](std::string_view reason) {
    w.Number(r + 2).Data(last).Data(first).Words(reason);
    for (int i = 0; i < emptyColumns; ++i) w.Data("");
  };
  if (found == nullptr) {
    start("sans compte ENT");
    w.Data("").Data("");
    w.EndLine();
    return nullptr;
  }
  if (found->size() > 1) {
    start("plusieurs comptes ENT");
    w.Data(w.Account(ent, found->front()));
    std::string others;
    for (std::size_t i = 1; i < found->size(); ++i) {
      if (i > 1) others += ", ";
      others += w.Account(ent, (*found)[i]);
    }
    w.Data(others);
    w.EndLine();
  }
  if (ent[EntId].Get(found->front()).empty()) {
    start("compte ENT sans identifiant");
    w.Data(w.Account(ent, found->front())).Data("");
    w.EndLine();
  }
  return found;
}

}  // namespace

// Slots are counted by their entries alone: the identifiers they hold lie all over the ENT text.
TMergeCounts CountStudents(const TColumnTable& students) {
  TMergeCounts c;
  c.Rows = students.Rows();
  const TEntries id = students[StuId].Entries();
  for (std::size_t s = 0; s < c.Rows; ++s) c.WithId += !id.IsEmpty(s);
  for (int n = 1; n <= Guardians; ++n) {
    const TEntries slot = students[StuId + n].Entries();
    for (std::size_t s = 0; s < c.Rows; ++s) c.GuardianIds += !slot.IsEmpty(s);
  }
  return c;
}

TMergeCounts CountTeachers(const TColumnTable& teachers) {
  TMergeCounts c;
  c.Rows = teachers.Rows();
  const TEntries id = teachers[TeaId].Entries();
  for (std::size_t t = 0; t < c.Rows; ++t) c.WithId += !id.IsEmpty(t);
  return c;
}

std::string ReviewStudents(const TColumnTable& students, const TColumnTable& ent, const CodePage& cp) {
  const AccountsByName accounts(ent, "ELEVE");
  const std::size_t rows = students.Rows();

  auto hasOpenGuardian = [&](std::size_t s) {
    for (int n = 1; n <= Guardians; ++n)
      if ((!students[GuardianLast(n)].Get(s).empty() || !students[GuardianFirst(n)].Get(s).empty()) &&
          students[StuId + n].Get(s).empty())
        return true;
    return false;
  };

  // Identifier lookup as the merge does it (the first row whose identifier equals, letter case aside),
  // but only for the links the list shows: those of found students with a guardian left open.
  constexpr std::size_t NoRow = static_cast<std::size_t>(-1);
  std::vector<const std::vector<std::size_t>*> found(rows, nullptr);
  std::unordered_map<std::string, std::size_t> byId;
  for (std::size_t s = 0; s < rows; ++s) {
    found[s] = accounts.Find(students[StuFirst].Get(s), students[StuLast].Get(s));
    if (found[s] == nullptr || !hasOpenGuardian(s)) continue;
    for (int k = EntFirstLink; k <= EntLastLink; ++k) {
      const std::string_view link = ent[k].Get(found[s]->front());
      if (!link.empty()) byId.try_emplace(cp.LookupKey(link), NoRow);
    }
  }
  if (!byId.empty()) {
    for (std::size_t e = 0; e < ent.Rows(); ++e) {
      auto it = byId.find(cp.LookupKey(ent[EntId].Get(e)));
      if (it != byId.end() && it->second == NoRow) it->second = e;
    }
  }

  Writer w(cp);
  w.Words("ligne;nom;prenom;motif;responsable;nom_responsable;prenom_responsable;compte_ENT;autres_comptes_ENT");
  w.EndLine();
  for (std::size_t s = 0; s < rows; ++s) {
    if (ReviewMatch(w, ent, found[s], students[StuLast].Get(s), students[StuFirst].Get(s), s, 3) == nullptr ||
        !hasOpenGuardian(s))
      continue;
    const std::size_t e = found[s]->front();

    // The links that went to no guardian: what the reviewer compares an open guardian with.
    std::string unplaced;
    for (int k = EntFirstLink; k <= EntLastLink; ++k) {
      const std::string_view link = ent[k].Get(e);
      if (link.empty()) continue;
      const std::size_t g = byId.at(cp.LookupKey(link));
      std::string item;
      if (g == NoRow) {
        item = std::string(link) + w.Convert(" (aucun compte)");
      } else {
        bool placed = false;
        for (int n = 1; n <= Guardians && !placed; ++n)
          placed = FoldedEqual(ent[EntLast].Get(g), students[GuardianLast(n)].Get(s)) &&
                   FoldedEqual(ent[EntFirst].Get(g), students[GuardianFirst(n)].Get(s));
        if (placed) continue;
        item = w.Account(ent, g) + " : " + std::string(ent[EntLast].Get(g)) + " " + std::string(ent[EntFirst].Get(g));
      }
      if (!unplaced.empty()) unplaced += ", ";
      unplaced += item;
    }

    for (int n = 1; n <= Guardians; ++n) {
      const std::string_view last = students[GuardianLast(n)].Get(s);
      const std::string_view first = students[GuardianFirst(n)].Get(s);
      if ((last.empty() && first.empty()) || !students[StuId + n].Get(s).empty()) continue;
      w.Number(s + 2).Data(students[StuLast].Get(s)).Data(students[StuFirst].Get(s));
      w.Words("responsable sans identifiant").Number(static_cast<std::size_t>(n)).Data(last).Data(first);
      w.Data("").Data(unplaced);
      w.EndLine();
    }
  }
  return w.Take();
}

std::string ReviewTeachers(const TColumnTable& teachers, const TColumnTable& ent, const CodePage& cp) {
  const AccountsByName accounts(ent, "ENSEIGNANT");
  Writer w(cp);
  w.Words("ligne;nom;prenom;motif;compte_ENT;autres_comptes_ENT");
  w.EndLine();
  for (std::size_t t = 0; t < teachers.Rows(); ++t)
    ReviewMatch(w, ent, accounts.Find(teachers[TeaFirst].Get(t), teachers[TeaLast].Get(t)), teachers[TeaLast].Get(t),
                teachers[TeaFirst].Get(t), t, 0);
  return w.Take();
}

}  // namespace jumelor
