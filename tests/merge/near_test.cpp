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

// A person's names against an account's: whether the search meets it (without birth dates, or with the
// same one), its code and its reason.
struct KindCase {
  const char* personFirst;
  const char* personLast;
  const char* accountFirst;
  const char* accountLast;
  const char* code;         // "" when the search does not meet the account without the birth date
  const char* reason = "";  // checked when given
  const char* byDate = "";  // the code with the same birth date, when it differs or the account is met only then
};

TEST_P(Near, EachKindOnNames) {
  const KindCase cases[] = {
      {"HÉLÈNE", "DURAND", "Hélène", "Durand", "CASSE_ACCENT", "majuscules accentuées différentes dans le prénom"},
      {"Helene", "DURAND", "Hélène", "DURAND", "ACCENT", "accents différents dans le prénom"},
      {"Éloïse", "LEFÈVRE", "Eloise", "LEFEVRE", "ACCENT", "accents différents dans le prénom et le nom"},
      {"HÉLÈNE", "LEFÈVRE", "Hélène", "LEFEVRE", "ACCENT",
       "majuscules accentuées différentes dans le prénom et accents différents dans le nom"},
      {"Jean-Baptiste", "MOREL", "Jean Baptiste", "MOREL", "SEPARATEUR",
       "espaces, traits d'union ou apostrophes différents dans le prénom"},
      {"Aïssatou", "N'DIAYE", "Aissatou", "NDIAYE", "SEPARATEUR",
       "accents différents dans le prénom et espaces, traits d'union ou apostrophes différents dans le nom"},
      {"Zoé", "DE LA FONTAINE", "Zoé", "DELAFONTAINE", "SEPARATEUR"},
      {"Zoé", "LECŒUR", "Zoé", "LECOEUR", "LIGATURE", "œ, æ ou ß écrits autrement dans le nom"},
      {"Lætitia", "Lecœur", "LAETITIA", "LE COEUR", "LIGATURE"},
      {"Léa", "MARTIN", "MARTIN", "Léa", "INVERSION", "prénom et nom inversés"},
      {"Lea", "MARTIN", "Martin", "Léa", "INVERSION", "prénom et nom inversés, accents différents dans le prénom"},
      {"Léa", "MARTIN", "Léa", "MARTIN DUPONT", "INCLUS", "nom de l'export contenu dans celui de l'ENT"},
      {"Chloé", "DUBOIS-LEROY", "Chloé", "Dubois", "INCLUS", "nom de l'ENT contenu dans celui de l'export"},
      {"Chloé", "DUBOIS-LEROY", "Chloe", "LEROY", "INCLUS"},
      {"Marie", "DURAND", "Marie-Claire", "DURAND", "INCLUS", "prénom de l'export contenu dans celui de l'ENT"},
      {"Aïssatou", "DIAYE", "Aïssatou", "N'Diaye", "INCLUS"},
      {"Léa", "BERNARD", "Léa", "BERNAD", "FRAPPE", "une lettre de moins dans le nom de l'ENT"},
      {"Léa", "BERNAD", "Léa", "BERNARD", "FRAPPE", "une lettre de plus dans le nom de l'ENT"},
      {"Léa", "BERNARD", "Léa", "BERNART", "FRAPPE", "une lettre différente dans le nom"},
      {"Mathis", "PETIT", "Matis", "PETIT", "FRAPPE", "une lettre de moins dans le prénom de l'ENT"},
      {"Léa", "PETIT", "Léa", "PETT", "FRAPPE"},  // short names too: the score says how little it tells
      {"Léo", "MARTIN", "Léa", "MARTIN", "FRAPPE"},
      {"Lena", "ROUX", "Lina", "ROUX", "FRAPPE"},
      {"Léa", "Bérnard", "LÉA", "BERNAD", "FRAPPE",
       "majuscules accentuées différentes dans le prénom et une lettre de moins dans le nom de l'ENT"},
      {"Léa", "MARTIN", "Léa", "MATRIN", "LETTRES_INVERSEES", "deux lettres inversées dans le nom"},
      {"Léa", "BERNARD", "Léa", "BERNADR", "LETTRES_INVERSEES"},
      // Met only through the birth date.
      {"Lucas", "BERNARD", "Lukas", "BERNAD", "", "", "DEUX_NOMS"},
      {"Lucas", "BERNARD", "Lukas", "BERNART", "", "une lettre différente dans le prénom et dans le nom", "DEUX_NOMS"},
      {"Léa", "BERTRAND", "Léa", "BRETRAND", "LETTRES_INVERSEES"},
      {"Léa", "BERNARD", "Léa", "BORNART", "", "deux lettres différentes dans le nom", "DEUX_LETTRES"},
      {"Apolline", "DURAND", "Apolline", "BESSON", "", "même prénom et même date de naissance, nom différent",
       "DATE_PRENOM"},
      {"", "LEBRUN", "Maxime", "LEBRUN", "", "même nom et même date de naissance, prénom absent de l'export",
       "DATE_NOM"},
      {"Léo", "MARTINE", "Léa", "MARTIN", "", "", "DEUX_NOMS"},
      {"Léo", "MARTINEZ", "Léa", "MARTIN", "", "", "DATE_PROCHE"},
      // Two empty names are not equal: without the birth date, one name alone is no evidence.
      {"Jules", "", "Jules", "", "", "même prénom et même date de naissance, nom absent de l'export", "DATE_PRENOM"},
      {"Julien", "", "Julie", "", "", "", "DATE_PROCHE"},
      {"Léa", "MARTIN", "Léa", "MARTINEZ", "", "", "DEUX_LETTRES"},  // not at a word boundary: two letters more
      // Not near, even with the birth date.
      {"Léa", "MARTIN", "Hugo", "DURAND", ""},
      {"", "", "", "MARTIN", ""},  // an empty name is contained in nothing
  };
  const TLooseFold fold(Cp());
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(c.personFirst) + " " + c.personLast + " / " + c.accountFirst + " " + c.accountLast);
    const TNearness how = CompareNames(fold, Cp().FromUtf8(c.personFirst), Cp().FromUtf8(c.personLast),
                                       Cp().FromUtf8(c.accountFirst), Cp().FromUtf8(c.accountLast));
    const bool met = IsNearCandidate(how, TBirth::Unknown);
    EXPECT_EQ(met ? std::string(NearCode(NearKindOf(how, TBirth::Unknown))) : std::string(), c.code);
    const std::string withDate = *c.byDate ? c.byDate : c.code;
    const bool metByDate = IsNearCandidate(how, TBirth::Same);
    EXPECT_EQ(metByDate ? std::string(NearCode(NearKindOf(how, TBirth::Same))) : std::string(), withDate);
    if (*c.reason) EXPECT_EQ(NearReason(how, *c.code ? TBirth::Unknown : TBirth::Same), c.reason);
  }
  // Equal by the merge's rule: only another account of the person's birth date is met (a homonym).
  const TNearness same = CompareNames(fold, "Dupont", "JEAN", "DUPONT", "jean");
  EXPECT_FALSE(IsNearCandidate(same, TBirth::Unknown));
  EXPECT_EQ(NearCode(NearKindOf(same, TBirth::Same)), "HOMONYME");
}

// Letters between two names, counted by hand: a swap of two neighbours is one, and a letter of several
// bytes in UTF-8 counts once.
TEST_P(Near, NameDistanceOnHandWorkedPairs) {
  const struct {
    const char* a;
    const char* b;
    std::size_t distance;  // with a limit of 3
  } cases[] = {
      {"bernard", "bernard", 0}, {"bernard", "bernad", 1},  {"bernad", "bernard", 1}, {"bernard", "bernart", 1},
      {"bernard", "bernadr", 1}, {"bernard", "ebrnard", 1}, {"martin", "matrin", 1},  {"lena", "lina", 1},
      {"lea", "léa", 1},         {"éloïse", "eloise", 2},   {"bertrand", "bretrand", 1}, {"abc", "ca", 3},
      {"martin", "martinez", 2}, {"martin", "durand", 4},   {"", "abc", 3},           {"", "", 0},
      {"a", "b", 1},             {"ab", "ba", 1},           {"abcdef", "badcfe", 3},
  };
  const TLooseFold fold(Cp());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const std::string a = Cp().FromUtf8(c.a), b = Cp().FromUtf8(c.b);
    EXPECT_EQ(std::min<std::size_t>(NameDistance(fold, a, b, 3), 4), c.distance);
    EXPECT_EQ(NameDistance(fold, b, a, 3), NameDistance(fold, a, b, 3));
    if (c.distance > 1) EXPECT_EQ(NameDistance(fold, a, b, 1), 2u);  // counted only up to the limit
  }
  // Names longer than most are counted alike: a swap of neighbours and a letter changed, two.
  std::string longName;
  for (int i = 0; i < 10; ++i) longName += "abcdefghij";
  std::string slipped = longName;
  std::swap(slipped[10], slipped[11]);
  EXPECT_EQ(NameDistance(fold, longName, slipped, 3), 1u);
  slipped[55] = 'z';
  EXPECT_EQ(NameDistance(fold, longName, slipped, 3), 2u);
  EXPECT_EQ(NameDistance(fold, longName, longName.substr(5), 3), 4u);
}

// A student's linked account proposed for a guardian left without one: only when the guardian's first
// name is near the account's, or both names are the account's swapped whole.
TEST_P(Near, LinkedAccountNearAGuardian) {
  const struct {
    const char *guardianFirst, *guardianLast, *accountFirst, *accountLast;
    bool proposed;
  } cases[] = {
      {"Stefane", "PETIT", "Stéphane", "PETIT", true},   // two letters off in seven
      {"Lena", "PETIT", "Léa", "PETIT", true},           // one letter more in a short name
      {"Lina", "PETIT", "Léa", "PETIT", false},          // two letters off in a short name
      {"Stéphane", "PETIT", "Stephane", "PETIT", true},
      {"Nathalie", "SIMON", "Natalie", "SIMON", true},
      {"Nathalie", "SIMON", "Natalie", "DUPONT", true},   // the link stands for the last name
      {"Marc", "ROUX", "Sandrine", "ROUX", false},        // another member of the family
      {"PETIT", "Stéphane", "Stéphane", "PETIT", true},   // swapped whole
      {"PETIT", "Stefane", "Stéphane", "PETIT", false},   // swapped, one of them off
      {"", "PETIT", "Stéphane", "PETIT", false},          // an empty first name is near nothing
      {"Marie-Claire", "DE LA FONTAINE", "Marie Claire", "DELAFONTAINE", true},
  };
  const TLooseFold fold(Cp());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.guardianFirst) + " " + c.guardianLast + " / " + c.accountFirst + " " + c.accountLast);
    TLooseNames guardian, account;
    const std::string gf = Cp().FromUtf8(c.guardianFirst), gl = Cp().FromUtf8(c.guardianLast),
                      af = Cp().FromUtf8(c.accountFirst), al = Cp().FromUtf8(c.accountLast);
    guardian.Set(fold, gf, gl);
    account.Set(fold, af, al);
    EXPECT_EQ(LinkedNear(fold, guardian, account).has_value(), c.proposed);
  }
}

// The evidence, weighed: each pair of accounts below, met by the same person, must come in this order.
TEST(NearScore, EvidenceRanksAsAPersonWeighsIt) {
  const TLooseFold fold(Utf8Cp());
  const TNearCommonness school{30000, 30000, 300, 300, 20};
  const auto score = [&](const char* pf, const char* pl, const char* af, const char* al, TBirth birth, bool taken = false,
                         TNearCommonness common = TNearCommonness{30000, 30000, 300, 300, 20}) {
    return NearScore(CompareNames(fold, pf, pl, af, al), birth, taken, common);
  };
  const TNearCommonness rare{30000, 30000, 1, 1, 20}, common{30000, 30000, 3000, 3000, 20};
  // The same birth date outweighs any kind of names; another date weighs against.
  EXPECT_GT(score("Emma", "MARTIN", "Emma", "MARTN", TBirth::Same), score("Emma", "MARTIN", "Émma", "MARTIN", TBirth::Unknown));
  EXPECT_GT(score("Emma", "MARTIN", "Émma", "MARTIN", TBirth::Unknown), score("Emma", "MARTIN", "Émma", "MARTIN", TBirth::Differs));
  // Two rare names agreeing say more than two common ones.
  EXPECT_GT(score("Apolline", "BERCHAVILLE", "Apolline", "BERCHAVILE", TBirth::Unknown, false, rare),
            score("Emma", "MARTIN", "Emma", "MARTN", TBirth::Unknown, false, common));
  // A slip in a long name says more than in a short one; a name equal more than a name with a slip.
  EXPECT_GT(score("Léa", "BERNARD", "Léa", "BERNAD", TBirth::Unknown), score("Léa", "ROUX", "Léa", "RUX", TBirth::Unknown));
  EXPECT_GT(score("Léa", "BERNARD", "Léa", "BERNARD ROY", TBirth::Unknown),
            score("Léa", "BERNARD", "Léa", "BERNAD", TBirth::Unknown));
  // An account another row took comes after the same names untaken.
  EXPECT_GT(score("Léa", "BERNARD", "Léa", "BERNAD", TBirth::Unknown), score("Léa", "BERNARD", "Léa", "BERNAD", TBirth::Unknown, true));
  // Two pieces of evidence at least: one name alone is none, whatever its weight.
  EXPECT_EQ(NearAgreements(CompareNames(fold, "Apolline", "DURAND", "Apolline", "BESSON"), TBirth::Unknown), 1);
  EXPECT_EQ(NearAgreements(CompareNames(fold, "Apolline", "DURAND", "Apolline", "BESSON"), TBirth::Same), 2);
  EXPECT_EQ(NearAgreements(CompareNames(fold, "", "LEBRUN", "Maxime", "LEBRUN"), TBirth::Unknown), 1);
  // Below the threshold: a three-letter slip beside a common name, without a birth date.
  EXPECT_LT(score("Léo", "MARTIN", "Léa", "MARTIN", TBirth::Unknown, false, common), kMinNearScore);
  EXPECT_GE(score("Léo", "MARTIN", "Léa", "MARTIN", TBirth::Same, false, common), kMinNearScore);
  (void)school;
}

// A row's list: the strongest first (closer kinds of the same names, then names swapped, then a slip),
// an account another row took after; three at most; a proposal needs two pieces of evidence.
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
  std::vector<std::string> got, kept;
  for (const TNearAccount& a : lists[0].View()) got.push_back(std::string(ent[1].Get(a.Row)) + (a.Taken ? " pris" : ""));
  for (const TNearAccount& a : lists[0].Kept()) kept.emplace_back(ent[1].Get(a.Row));
  EXPECT_EQ(got, (std::vector<std::string>{"case", "accent", "swap"}));
  // "Hugo MARTIN" has the last name alone: met by no key.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "other"), 0);
  // accent.taken is kept, not proposed: its names are the evidence, and another row holds it.
  EXPECT_EQ(lists[0].Proposed, 4u);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "accent.taken"), 1);
}

// Birth dates and contained names rank the accounts: the person's date first, unknown next, another
// last; for a contained name the rarer name first, then the first word. The first account's twin:
// another with its names that the birth date does not tell apart. An account met through its birth date
// alone.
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
                                      {"simon.dupont", "ELEVE", "Zoé", "SIMON DUPONT"},
                                      {"besson", "ELEVE", "Apolline", "BESSON", "", "", "", "", "2011-08-08"}},
                                     Cp());
  const Case cases[] = {
      // The date outranks the kind: the accent's account has none.
      {"date", "Emma", "MARTIN", "5/3/2011", {"meme.date", "accent", "sans.date"}, ""},
      {"no date", "Emma", "MARTIN", "", {"accent", "autre.date", "sans.date"}, ""},
      {"date unread", "Emma", "MARTIN", "35/3/2011", {"accent", "autre.date", "sans.date"}, ""},
      {"another date", "Emma", "MARTIN", "2011-03-07", {"autre.date", "accent", "sans.date"}, ""},
      {"homonyms without date", "Emma", "MARTNS", "", {"autre.date", "sans.date", "meme.date"}, "sans.date"},
      // Another birth date takes back what the names say: such an account is no proposal.
      {"homonyms, one with the date", "Emma", "MARTNS", "05/03/2011", {"meme.date", "sans.date"}, ""},
      {"homonyms, none with the date", "Emma", "MARTNS", "06/03/2011", {"sans.date"}, ""},
      // A second last name added: the rarer name first.
      {"added", "Léa", "TESCOURT MARTIN", "", {"tescourt", "martin.1", "martin.2"}, ""},
      // A second last name cut: the rarer name first, then where it is the first word.
      {"cut", "Zoé", "DUPONT", "", {"dupont.simon", "dupont.morel.1", "dupont.morel.2"}, ""},
      // The last name replaced: met only through the first name and the birth date.
      {"replaced", "Apolline", "DURAND", "08/08/2011", {"besson"}, ""},
      {"replaced, no date", "Apolline", "DURAND", "", {}, ""},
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
  std::size_t found = 0, families[3] = {};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    NameMaker names(seed);
    Rows entRows, personRows;
    // Birth dates of a few values, written both ways, some unreadable, so that they rank as often as not.
    const char* dates[] = {"2011-03-05", "05/03/2011", "", "2010-12-01", "1/12/2010", "31/02/2011"};
    // Links to other accounts (in another letter case now and then, or to none), whose names are now and
    // then a person's guardian's.
    const auto link = [&] {
      const std::size_t n = names.Below(8);
      return n < 5 ? std::string(n == 0 ? "ID" : "id") + std::to_string(names.Below(320)) : std::string();
    };
    for (int i = 0; i < 300; ++i)
      entRows.push_back({"id" + std::to_string(i), "ELEVE", names.First(), names.Last(), link(), link(), "", link(),
                         dates[names.Below(std::size(dates))]});
    for (int i = 0; i < 60; ++i)
      personRows.push_back({names.Last(), names.First(), dates[names.Below(std::size(dates))], names.Last(),
                            names.First(), names.Last(), names.First()});
    // Text the code page cannot hold (a character cut in two) becomes "?" in both.
    const TColumnTable ent = MakeTable(kEntBirthList, entRows, Cp());
    const TColumnTable people = MakeTable(7, personRows, Cp());
    std::vector<std::uint32_t> rows;
    for (std::uint32_t e = 0; e < ent.Rows(); ++e)
      if (e % 7 != 3) rows.push_back(e);  // some accounts are of another profile
    const auto taken = [](std::uint32_t e) { return e % 5 == 0; };
    std::vector<TPersonNames> persons;
    for (std::size_t p = 0; p < people.Rows(); ++p) {
      persons.push_back({people[2].Get(p), people[1].Get(p), people[3].Get(p)});
      persons.back().Family[0] = {people[5].Get(p), people[4].Get(p)};
      persons.back().Family[3] = {people[7].Get(p), people[6].Get(p)};
    }

    // The accounts shared among several threads must give the same lists as one pass over them all; the
    // links as the merge looks them up, against looking each one up from the top.
    const TAccountLinks linked = LinkStudentAccounts(ent, Cp());
    const auto lists = FindNearAccounts(persons, ent, rows, taken, fold, &linked, 1);
    ASSERT_EQ(lists.size(), persons.size());
    const auto shared = FindNearAccounts(persons, ent, rows, taken, fold, &linked, 1 + seed % 5);
    ASSERT_EQ(shared.size(), persons.size());
    for (std::size_t p = 0; p < persons.size(); ++p) {
      std::vector<std::pair<std::uint32_t, std::int32_t>> one, several;
      for (const TNearAccount& a : lists[p].Kept()) one.emplace_back(a.Row, a.Score);
      for (const TNearAccount& a : shared[p].Kept()) several.emplace_back(a.Row, a.Score);
      EXPECT_EQ(several, one) << (1 + seed % 5) << " parts";
      EXPECT_EQ(shared[p].Twin, lists[p].Twin) << (1 + seed % 5) << " parts";
      EXPECT_EQ(shared[p].Proposed, lists[p].Proposed) << (1 + seed % 5) << " parts";
    }
    for (std::size_t p = 0; p < persons.size(); ++p) {
      const TNearList want = FindNearAccountsLiteral(persons[p], ent, rows, taken, fold, &Cp());
      std::vector<std::pair<std::uint32_t, std::int32_t>> wanted, got;
      for (const TNearAccount& a : want.Kept()) wanted.emplace_back(a.Row, a.Score);
      for (const TNearAccount& a : lists[p].Kept()) got.emplace_back(a.Row, a.Score);
      for (const TNearAccount& a : lists[p].Kept()) families[a.Family + 1]++;
      EXPECT_EQ(got, wanted) << Cp().ToUtf8(persons[p].First) << " " << Cp().ToUtf8(persons[p].Last);
      EXPECT_EQ(lists[p].Twin, want.Twin);
      EXPECT_EQ(lists[p].Proposed, want.Proposed);
      EXPECT_EQ(lists[p].CloseSecond, want.CloseSecond);
      found += lists[p].View().size();
    }
  }
  EXPECT_GT(found, 400u);  // the names must be near often enough to test anything
  // ... and the families met often enough, either way.
  EXPECT_GT(families[0], 50u);
  EXPECT_GT(families[2], 50u);
}

}  // namespace
}  // namespace jumelor::test
