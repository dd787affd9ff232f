// Near accounts: each kind on a table of names under both code pages, the words of each reason, the
// order and the limit of a row's list, and the index against a comparison of every person with every
// account on generated names full of near misses.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "merge/merge.h"
#include "merge/merge_tables.h"
#include "merge/near.h"
#include "reference/literal.h"
#include "support/testsupport.h"
#include "merge/loosefold.h"

namespace jumelor::test {
namespace {

class Near : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
};

// A person's names against an account's: the code of the kind, or "" when not near.
struct KindCase {
  const char* personFirst;
  const char* personLast;
  const char* accountFirst;
  const char* accountLast;
  const char* code;
  const char* reason = "";  // checked when given
};

TEST_P(Near, EachKindOnNames) {
  const KindCase cases[] = {
      {"HÉLÈNE", "DURAND", "Hélène", "Durand", "CASSE_ACCENT", "casse des lettres accentuées différente dans le prénom"},
      {"Helene", "DURAND", "Hélène", "DURAND", "ACCENT", "accents différents dans le prénom"},
      {"Éloïse", "LEFÈVRE", "Eloise", "LEFEVRE", "ACCENT", "accents différents dans le prénom et le nom"},
      {"HÉLÈNE", "LEFÈVRE", "Hélène", "LEFEVRE", "ACCENT",
       "casse des lettres accentuées différente dans le prénom et accents différents dans le nom"},
      {"Jean-Baptiste", "MOREL", "Jean Baptiste", "MOREL", "SEPARATEUR",
       "blancs, traits d'union ou apostrophes différents dans le prénom"},
      {"Aïssatou", "N'DIAYE", "Aissatou", "NDIAYE", "SEPARATEUR",
       "accents différents dans le prénom et blancs, traits d'union ou apostrophes différents dans le nom"},
      {"Zoé", "DE LA FONTAINE", "Zoé", "DELAFONTAINE", "SEPARATEUR"},
      {"Zoé", "LECŒUR", "Zoé", "LECOEUR", "LIGATURE", "ligatures œ, æ ou ß écrites autrement dans le nom"},
      {"Lætitia", "Lecœur", "LAETITIA", "LE COEUR", "LIGATURE"},
      {"Léa", "MARTIN", "MARTIN", "Léa", "INVERSION", "prénom et nom inversés"},
      {"Lea", "MARTIN", "Martin", "Léa", "INVERSION"},
      {"Léa", "MARTIN", "Léa", "MARTIN DUPONT", "INCLUS", "nom de l'export contenu dans celui de l'ENT"},
      {"Chloé", "DUBOIS-LEROY", "Chloé", "Dubois", "INCLUS", "nom de l'ENT contenu dans celui de l'export"},
      {"Chloé", "DUBOIS-LEROY", "Chloe", "LEROY", "INCLUS"},
      {"Marie", "DURAND", "Marie-Claire", "DURAND", "INCLUS", "prénom de l'export contenu dans celui de l'ENT"},
      {"Aïssatou", "DIAYE", "Aïssatou", "N'Diaye", "INCLUS"},
      {"Léa", "BERNARD", "Léa", "BERNAD", "FRAPPE", "une lettre de moins dans le nom de l'ENT"},
      {"Léa", "BERNAD", "Léa", "BERNARD", "FRAPPE", "une lettre de plus dans le nom de l'ENT"},
      {"Léa", "BERNARD", "Léa", "BERNART", "FRAPPE", "une lettre diffère dans le nom"},
      {"Mathis", "PETIT", "Matis", "PETIT", "FRAPPE", "une lettre de moins dans le prénom de l'ENT"},
      {"Léa", "SIMON", "Léa", "SIMAN", "FRAPPE"},  // five letters: enough
      {"Léa", "Bérnard", "LÉA", "BERNAD", "FRAPPE"},  // a letter and an accent: the farther kind
      // Not near.
      {"Léa", "PETIT", "Léa", "PETT", ""},          // four letters: too short to tell a typo
      {"Léa", "MARTIN", "Léa", "MATRIN", ""},       // two letters swapped: two edits
      {"Léa", "MARTIN", "Léa", "MARTINEZ", ""},     // not at a word boundary, two letters more
      {"Léo", "MARTIN", "Léa", "MARTIN", ""},       // three letters, one differs
      {"Lucas", "BERNARD", "Lukas", "BERNAD", ""},  // both names differ
      {"", "", "", "MARTIN", ""},                   // an empty name is contained in nothing
      {"Dupont", "JEAN", "DUPONT", "jean", ""},     // equal by the merge's rule
      {"Léa", "MARTIN", "Hugo", "DURAND", ""},
  };
  const TLooseFold fold(Cp());
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(c.personFirst) + " " + c.personLast + " / " + c.accountFirst + " " + c.accountLast);
    const auto how = CompareNames(fold, Cp().FromUtf8(c.personFirst), Cp().FromUtf8(c.personLast),
                                  Cp().FromUtf8(c.accountFirst), Cp().FromUtf8(c.accountLast));
    EXPECT_EQ(how ? std::string(NearCode(how->Kind)) : std::string(), c.code);
    if (how && *c.reason) EXPECT_EQ(NearReason(*how), c.reason);
  }
}

// A row's list: closer kinds first, then accounts no other row took, then file order; three at most.
TEST_P(Near, ListOrderAndLimit) {
  const TColumnTable ent = MakeTable(EntLists,
                                     {{"typo", "ELEVE", "Léa", "MARTN"},
                                      {"swap", "ELEVE", "MARTIN", "Léa"},
                                      {"other", "ELEVE", "Hugo", "MARTIN"},
                                      {"accent.taken", "ELEVE", "Lea", "MARTIN"},
                                      {"parent", "PARENT", "LÉA", "MARTIN"},
                                      {"accent", "ELEVE", "Léa", "MARTÍN"},
                                      {"case", "ELEVE", "LÉA", "MARTIN"}},
                                     Cp());
  const std::vector<std::uint32_t> students = {0, 1, 2, 3, 5, 6};  // the accounts of the profile
  const std::string first = Cp().FromUtf8("Léa"), last = Cp().FromUtf8("MARTIN");
  const std::vector<TPersonNames> persons = {{first, last}};
  const auto lists = FindNearAccounts(
      persons, ent, students, [](std::uint32_t e) { return e == 3; }, TLooseFold(Cp()));
  ASSERT_EQ(lists.size(), 1u);
  std::vector<std::string> got;
  for (const TNearAccount& a : lists[0].View()) got.push_back(std::string(ent[1].Get(a.Row)) + (a.Taken ? " pris" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"case", "accent", "accent.taken pris"}));
}

// Birth dates and contained names rank the accounts: the person's date first, unknown next, another
// last, whatever the kind; for a contained name, the first word before a later one, then the rarer name.
// The first account's twin: another with its names that the birth date does not tell apart.
TEST_P(Near, BirthDatesAndContainedNamesRank) {
  struct Case {
    const char* name;
    const char* first;
    const char* last;
    const char* birth;
    std::vector<std::string> want;  // identifiers, best first
    const char* twin;               // "" for none
  };
  const TColumnTable ent = MakeTable(kEntBirthList,
                                     {{"autre.date", "ELEVE", "Emma", "MARTN", "", "", "", "", "2011-03-07"},
                                      {"sans.date", "ELEVE", "Emma", "MARTN", "", "", "", "", "lundi"},
                                      {"meme.date", "ELEVE", "Emma", "MARTN", "", "", "", "", "2011-03-05 08:00"},
                                      {"accent", "ELEVE", "Émma", "MARTIN", "", "", "", "", ""},
                                      {"martin.1", "ELEVE", "Léa", "MARTIN"},
                                      {"martin.2", "ELEVE", "Léa", "MARTIN"},
                                      {"tescourt", "ELEVE", "Léa", "TESCOURT"},
                                      {"dupont.morel.1", "ELEVE", "Zoé", "DUPONT MOREL"},
                                      {"dupont.morel.2", "ELEVE", "Zoé", "DUPONT-MOREL"},
                                      {"dupont.simon", "ELEVE", "Zoé", "DUPONT SIMON"},
                                      {"simon.dupont", "ELEVE", "Zoé", "SIMON DUPONT"}},
                                     Cp());
  const Case cases[] = {
      // The date outranks the kind: the accent's account has none.
      {"date", "Emma", "MARTIN", "5/3/2011", {"meme.date", "accent", "sans.date"}, ""},
      {"no date", "Emma", "MARTIN", "", {"accent", "autre.date", "sans.date"}, ""},
      {"date unread", "Emma", "MARTIN", "35/3/2011", {"accent", "autre.date", "sans.date"}, ""},
      {"another date", "Emma", "MARTIN", "2011-03-07", {"autre.date", "accent", "sans.date"}, ""},
      {"homonyms without date", "Emma", "MARTNS", "", {"autre.date", "sans.date", "meme.date"}, "sans.date"},
      {"homonyms, one with the date", "Emma", "MARTNS", "05/03/2011", {"meme.date", "sans.date", "autre.date"}, ""},
      {"homonyms, none with the date", "Emma", "MARTNS", "06/03/2011", {"sans.date", "autre.date", "meme.date"}, ""},
      // A second last name added: the first word's account first, though the other has two.
      {"added", "Léa", "TESCOURT MARTIN", "", {"tescourt", "martin.1", "martin.2"}, ""},
      // A second last name cut: the accounts where it is the first word, the rarer name first.
      {"cut", "Zoé", "DUPONT", "", {"dupont.simon", "dupont.morel.1", "dupont.morel.2"}, ""},
  };
  std::vector<std::uint32_t> rows(ent.Rows());
  for (std::uint32_t e = 0; e < rows.size(); ++e) rows[e] = e;
  const TLooseFold fold(Cp());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = Cp().FromUtf8(c.first), last = Cp().FromUtf8(c.last);
    const std::vector<TPersonNames> persons = {{first, last, c.birth}};
    const auto lists = FindNearAccounts(persons, ent, rows, [](std::uint32_t) { return false; }, fold);
    std::vector<std::string> got;
    for (const TNearAccount& a : lists[0].View()) got.emplace_back(ent[1].Get(a.Row));
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(lists[0].Twin == kNoAccount ? std::string() : std::string(ent[1].Get(lists[0].Twin)), c.twin);
  }
}

TEST(NearDates, ReadAsDates) {
  const struct {
    const char* text;
    std::uint32_t date;
  } cases[] = {
      {"05/03/2011", 20110305}, {"5/3/2011", 20110305}, {"2011-03-05", 20110305}, {"2011-3-5", 20110305},
      {"05/03/2011 14:30", 20110305}, {"2011-03-05T14:30:00", 20110305}, {"29/02/2012", 20120229},
      // Unknown: never equal to anything.
      {"", 0}, {"29/02/2011", 0}, {"31/04/2011", 0}, {"00/03/2011", 0}, {"05/13/2011", 0}, {"05/03/11", 0},
      {"105/03/2011", 0}, {"05-03-2011", 0}, {"2011/03/05", 0}, {"05/03/2011x", 0}, {" 05/03/2011", 0},
      {"05/03/20111", 0}, {"inconnue", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDate(c.text), c.date) << c.text;
  EXPECT_EQ(CompareBirth(20110305, 20110305), TBirth::Same);
  EXPECT_EQ(CompareBirth(20110305, 20110306), TBirth::Differs);
  EXPECT_EQ(CompareBirth(0, 0), TBirth::Unknown);
  EXPECT_EQ(CompareBirth(20110305, 0), TBirth::Unknown);
}

INSTANTIATE_TEST_SUITE_P(CodePages, Near, ::testing::ValuesIn(kCodePages), CpName);

// Names built from one stem by the slips the kinds describe, so that many are near one another in
// every way, and some in several ways at once.
class NameMaker {
public:
  explicit NameMaker(unsigned seed) : rng_(seed) {}
  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string Last() { return Slip(kLasts[Below(std::size(kLasts))]); }
  std::string First() { return Slip(kFirsts[Below(std::size(kFirsts))]); }

private:
  std::string Slip(std::string s) {
    switch (Below(9)) {
      case 0: return Upper(s);
      case 1: return Unaccent(s);
      case 2: return Replace(s, "-", " ");
      case 3: return Replace(Replace(s, "œ", "oe"), "Œ", "OE");
      case 4: return s.size() > 1 ? s.erase(Below(s.size() - 1) + 1, 1) : s;  // may cut a character in two
      case 5: return s + (Below(2) ? "E" : " DUPONT");
      case 6: return s.substr(0, s.find_first_of(" -'") == std::string::npos ? s.size() : s.find_first_of(" -'"));
      default: return s;
    }
  }
  static std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  }
  static std::string Upper(std::string s) {
    for (auto [lo, up] : {std::pair{"é", "É"}, {"è", "È"}, {"ï", "Ï"}, {"œ", "Œ"}, {"ç", "Ç"}}) s = Replace(s, lo, up);
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  }
  static std::string Unaccent(std::string s) {
    for (auto [from, to] : {std::pair{"é", "e"}, {"É", "E"}, {"è", "e"}, {"ï", "i"}, {"ç", "c"}}) s = Replace(s, from, to);
    return s;
  }

  static constexpr const char* kLasts[] = {"MARTIN", "Martin", "DE LA FONTAINE", "N'DIAYE", "LECŒUR", "BERNARD",
                                           "DUBOIS-LEROY", "LEFÈVRE", "FRANÇOIS", "PETIT", "SIMON", ""};
  static constexpr const char* kFirsts[] = {"Léa", "Hélène", "Jean-Baptiste", "Aïssatou", "Mathis", "Marie-Claire",
                                            "Zoé", "Lucas", "Chloé", "Martin", ""};
  std::mt19937 rng_;
};

TEST_P(Near, IndexFindsWhatComparingEveryPairFinds) {
  const TLooseFold fold(Cp());
  std::size_t found = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    NameMaker names(seed);
    Rows entRows, personRows;
    // Birth dates of a few values, written both ways, some unreadable, so that they rank as often as not.
    const char* dates[] = {"2011-03-05", "05/03/2011", "", "2010-12-01", "1/12/2010", "31/02/2011"};
    for (int i = 0; i < 300; ++i)
      entRows.push_back({"id" + std::to_string(i), "ELEVE", names.First(), names.Last(), "", "", "", "",
                         dates[names.Below(std::size(dates))]});
    for (int i = 0; i < 60; ++i) personRows.push_back({names.Last(), names.First(), dates[names.Below(std::size(dates))]});
    // Text the code page cannot hold (a character cut in two) becomes "?" in both.
    const TColumnTable ent = MakeTable(kEntBirthList, entRows, Cp());
    const TColumnTable people = MakeTable(3, personRows, Cp());
    std::vector<std::uint32_t> rows;
    for (std::uint32_t e = 0; e < ent.Rows(); ++e)
      if (e % 7 != 3) rows.push_back(e);  // some accounts are of another profile
    const auto taken = [](std::uint32_t e) { return e % 5 == 0; };
    std::vector<TPersonNames> persons;
    for (std::size_t p = 0; p < people.Rows(); ++p)
      persons.push_back({people[2].Get(p), people[1].Get(p), people[3].Get(p)});

    // The accounts shared among several threads must give the same lists as one pass over them all.
    const auto lists = FindNearAccounts(persons, ent, rows, taken, fold, 1);
    ASSERT_EQ(lists.size(), persons.size());
    const auto shared = FindNearAccounts(persons, ent, rows, taken, fold, 1 + seed % 5);
    ASSERT_EQ(shared.size(), persons.size());
    for (std::size_t p = 0; p < persons.size(); ++p) {
      std::vector<std::uint32_t> one, several;
      for (const TNearAccount& a : lists[p].Kept()) one.push_back(a.Row);
      for (const TNearAccount& a : shared[p].Kept()) several.push_back(a.Row);
      EXPECT_EQ(several, one) << (1 + seed % 5) << " parts";
      EXPECT_EQ(shared[p].Twin, lists[p].Twin) << (1 + seed % 5) << " parts";
    }
    for (std::size_t p = 0; p < persons.size(); ++p) {
      const TNearList want = FindNearAccountsLiteral(persons[p], ent, rows, taken, fold);
      std::vector<std::uint32_t> wanted, got;
      for (const TNearAccount& a : want.Kept()) wanted.push_back(a.Row);
      for (const TNearAccount& a : lists[p].Kept()) got.push_back(a.Row);
      EXPECT_EQ(got, wanted) << Cp().ToUtf8(persons[p].First) << " " << Cp().ToUtf8(persons[p].Last);
      EXPECT_EQ(lists[p].Twin, want.Twin);
      found += lists[p].View().size();
    }
  }
  EXPECT_GT(found, 500u);  // the names must be near often enough to test anything
}

}  // namespace
}  // namespace jumelor::test
