// The indexed matches against the literal scans on generated tables full of traps: homonyms across
// profiles (told apart by birth dates or not), names differing only in case (plain or accented letters),
// empty names, identifiers repeated with other letter case, empty, dangling and case-differing links,
// and slots an earlier ENT file filled.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "load/load.h"
#include "merge/merge.h"
#include "reference/literal.h"
#include "merge/merge_tables.h"
#include "support/testsupport.h"
#include "text/fields.h"

namespace jumelor::test {
namespace {

class Generator {
public:
  Generator(unsigned seed, const CodePage& cp) : rng_(seed), cp_(cp) {}

  // Converted from UTF-8, so each code page gets its own bytes for the accented letters.
  std::string Pick(const std::vector<std::string>& pool) { return cp_.FromUtf8(pool[Below(pool.size())]); }

  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }

  // An identifier: pieces each written in small or capital letters at random, so two draws of the same
  // pieces may differ only in letter case (accented letters included).
  std::string Identifier(const std::vector<int>& pieces) {
    static const char* const kSmall[] = {"a", "b", "é", "ç", "œ", "à", ".", "1", "ü", "x"};
    static const char* const kCapital[] = {"A", "B", "É", "Ç", "Œ", "À", ".", "1", "Ü", "X"};
    std::string utf8;
    for (int p : pieces) utf8 += Chance(50) ? kSmall[p] : kCapital[p];
    return cp_.FromUtf8(utf8);
  }
  std::vector<int> Pieces() {
    std::vector<int> p(1 + Below(3));
    for (int& x : p) x = static_cast<int>(Below(10));
    return p;
  }

private:
  std::mt19937 rng_;
  const CodePage& cp_;
};

const std::vector<std::string> kFirst = {"Léa", "LÉA", "léa", "Lea", "Hugo", "HUGO", "Jean-Baptiste",
                                         "Jean Baptiste", "", "Zoé", "ZOé", "Œdipe", "œdipe", "Ève"};
const std::vector<std::string> kLast = {"MARTIN", "Martin", "martin", "DE LA FONTAINE", "DELAFONTAINE",
                                        "LECŒUR", "Lecœur", "", "Hébert", "HÉBERT", "N'DIAYE"};
const std::vector<std::string> kProfile = {"ELEVE", "eleve", "Eleve", "élève", "PARENT", "ENSEIGNANT",
                                           "enseignant", "Enseignant", "ELEVES", ""};

const std::vector<std::string> kBirth = {"01/01/2010", "2010-01-01", "1/1/2010", "02/02/2011", "", "bientôt"};

struct Tables {
  TColumnTable Ent{EntLists};
  TColumnTable Students{StudentFields};
  TColumnTable Teachers{TeacherFields};
};

// With `dates`, the ENT table has its birth-date list, drawn from the students' few dates.
Tables Generate(unsigned seed, const CodePage& cp, std::size_t entRows, std::size_t people, bool dates = false) {
  Generator g(seed, cp);
  Tables t;
  if (dates) t.Ent = TColumnTable(EntBirth);
  std::vector<std::vector<int>> ids;
  for (std::size_t e = 0; e < entRows; ++e) {
    // Often an identifier seen before, drawn again with other letter case.
    if (ids.empty() || !g.Chance(25)) ids.push_back(g.Pieces());
    const std::vector<int>& pieces = g.Chance(25) ? ids[g.Below(ids.size())] : ids.back();
    t.Ent[1].Add(g.Identifier(pieces));
    t.Ent[2].Add(g.Pick(kProfile));
    t.Ent[3].Add(g.Pick(kFirst));
    t.Ent[4].Add(g.Pick(kLast));
  }
  for (std::size_t e = 0; e < entRows; ++e)
    for (int k = 5; k <= 8; ++k) {
      std::string link;
      if (g.Chance(60)) link = g.Identifier(ids[g.Below(ids.size())]);  // may be a case variant
      else if (g.Chance(30)) link = g.Identifier(g.Pieces()) + "?";     // names no account
      t.Ent[k].Add(link);
    }
  for (std::size_t e = 0; e < entRows && dates; ++e) t.Ent[EntBirth].Add(g.Pick(kBirth));
  for (std::size_t s = 0; s < people; ++s) {
    t.Students[1].Add(g.Pick(kLast));
    t.Students[2].Add(g.Pick(kFirst));
    t.Students[3].Add(g.Pick(kBirth));
    for (int n = 1; n <= Guardians; ++n) {
      // Half the guardians carry the names of some account, so links find them.
      if (entRows > 0 && g.Chance(50)) {
        const std::size_t r = g.Below(entRows);
        t.Students[2 * n + 2].Add(t.Ent[4].Get(r));
        t.Students[2 * n + 3].Add(t.Ent[3].Get(r));
      } else {
        t.Students[2 * n + 2].Add(g.Pick(kLast));
        t.Students[2 * n + 3].Add(g.Pick(kFirst));
      }
    }
    t.Teachers[1].Add(g.Pick(kLast));
    t.Teachers[2].Add(g.Pick(kFirst));
  }
  return t;
}


class MergeEquivalence : public ::testing::TestWithParam<CodePageParam> {};

TEST_P(MergeEquivalence, IndexedEqualsLiteralOnGeneratedTables) {
  const CodePage& cp = GetParam().Get();
  std::size_t studentsMatched = 0, guardiansFilled = 0, teachersMatched = 0, byBirth = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::size_t entRows = seed == 1 ? 0 : 20 + 10 * seed;
    const Tables t = Generate(seed, cp, entRows, 10 + 5 * seed, seed % 2 == 0);

    const TMatch indexed = MatchStudents(t.Students, t.Ent, cp), literal = MatchStudentsLiteral(t.Students, t.Ent, cp);
    EXPECT_TRUE(indexed == literal);
    EXPECT_EQ(MergedText(t.Students, t.Ent, Written(indexed)), MergedText(t.Students, t.Ent, Written(literal)));
    studentsMatched += Matched(indexed);
    for (std::size_t r = 0; r < indexed.Rows(); ++r) {
      for (int n = 1; n <= Guardians; ++n) guardiansFilled += indexed.Guardian(r, n) != kNoRow;
      // An account other than the first of its names: taken for its birth date.
      for (const auto& [first, later] : indexed.Homonyms) byBirth += indexed.Account(r) == later;
    }

    const TMatch teachers = MatchTeachers(t.Teachers, t.Ent);
    EXPECT_TRUE(teachers == MatchTeachersLiteral(t.Teachers, t.Ent));
    teachersMatched += Matched(teachers);
  }
  // The generator must actually exercise the matches, not compare empty results.
  EXPECT_GT(studentsMatched, 100u);
  EXPECT_GT(guardiansFilled, 30u);
  EXPECT_GT(teachersMatched, 50u);
  EXPECT_GT(byBirth, 10u);
}

// Students enough for many batches of the index, the last one cut short, and a piece per core: every
// student and guardian still as the literal scan finds them.
TEST_P(MergeEquivalence, IndexedEqualsLiteralAcrossBatchesAndPieces) {
  const CodePage& cp = GetParam().Get();
  const Tables t = Generate(41, cp, 400, 2 * 16384 + 2048 + 77, true);
  EXPECT_TRUE(MatchStudents(t.Students, t.Ent, cp) == MatchStudentsLiteral(t.Students, t.Ent, cp));
}

// Indexes made ahead of the merge give what the merge's own find; indexes made for another table, the
// other kind of merge or another code page are not read.
TEST_P(MergeEquivalence, IndexesMadeAheadServeOnlyTheirTableAndKind) {
  const CodePage& cp = GetParam().Get();
  const CodePage& otherCp = &cp == &Cp1252() ? Utf8Cp() : Cp1252();
  const Tables other = Generate(99, cp, 120, 40);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Tables t = Generate(seed, cp, seed == 1 ? 0 : 20 + 10 * seed, 10 + 5 * seed, seed % 2 == 1);
    const TMatch literal = MatchStudentsLiteral(t.Students, t.Ent, cp);
    const TMatch literalTeachers = MatchTeachersLiteral(t.Teachers, t.Ent);

    const auto forStudents = IndexEnt(t.Ent, true, cp), forTeachers = IndexEnt(t.Ent, false, cp);
    const auto ofAnother = IndexEnt(other.Ent, true, cp), teachersOfAnother = IndexEnt(other.Ent, false, cp);
    const auto inAnotherCp = IndexEnt(t.Ent, true, otherCp);
    EXPECT_TRUE(forStudents->Serve(t.Ent, true, &cp));
    EXPECT_FALSE(inAnotherCp->Serve(t.Ent, true, &cp));
    for (const auto& [name, ready, readyTeachers] :
         {std::tuple{"ready", forStudents.get(), forTeachers.get()},
          std::tuple{"other_kind", forTeachers.get(), forStudents.get()},
          std::tuple{"other_table", ofAnother.get(), teachersOfAnother.get()},
          std::tuple{"other_code_page", inAnotherCp.get(), forTeachers.get()}}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(MatchStudents(t.Students, t.Ent, cp, ready) == literal);
      EXPECT_TRUE(MatchTeachers(t.Teachers, t.Ent, readyTeachers) == literalTeachers);
    }
  }
}

// `t`'s first `fields` lists written as a file of ";"-separated lines (UTF-8 with its mark) and loaded
// back: a load's lists hold offsets into the text it keeps, which the merge reads, and writes into the
// slots, otherwise than lists of words.
std::unique_ptr<TInputState> Reloaded(const TempDir& dir, const char* name, const TInputDef& def,
                                      const TColumnTable& t, int fields, const CodePage& cp) {
  auto state = std::make_unique<TInputState>(def);
  std::string text = "\xEF\xBB\xBF";
  for (int k = 1; k <= fields; ++k) {
    state->FieldNames.Add("C" + std::to_string(k));
    text += (k > 1 ? ";c" : "c") + std::to_string(k);
  }
  text += "\r\n";
  for (std::size_t r = 0; r < t.Rows(); ++r) {
    for (int k = 1; k <= fields; ++k) text += (k > 1 ? ";" : "") + cp.ToUtf8(t[k].Get(r));
    text += "\r\n";
  }
  state->FileName = dir.Write(name, text);
  EXPECT_EQ(LoadInput(*state, cp).Status, TLoadStatus::Ok) << name;
  return state;
}

// Loaded tables, with students enough for a piece per core: the answer and the merged file as the
// literal scan gives them, from fresh slots, over the slots of a merge with another ENT file, and
// merging twice.
TEST_P(MergeEquivalence, LoadedTablesGiveWhatTheLiteralScanFinds) {
  const CodePage& cp = GetParam().Get();
  TempDir dir;
  const Tables t = Generate(43, cp, 80, 2 * 16384 + 77);
  const Tables other = Generate(44, cp, 300, 10);
  const auto ent = Reloaded(dir, "ent.csv", EntInput, t.Ent, EntFields, cp);
  const auto otherEnt = Reloaded(dir, "autre.csv", EntInput, other.Ent, EntFields, cp);
  const auto students = Reloaded(dir, "eleves.txt", StudentInput, t.Students, StudentFields, cp);
  ASSERT_EQ(students->Columns.Rows(), t.Students.Rows());
  const TColumnTable& table = students->Columns;
  for (const char* before : {"nothing", "another_ent", "the_same_ent"}) {
    SCOPED_TRACE(std::string("after ") + before);
    TResultSlots indexed(table.Rows(), true), literal(table.Rows(), true);
    if (before == std::string("another_ent")) {
      indexed.Write(MatchStudents(table, otherEnt->Columns, cp));
      literal.Write(MatchStudentsLiteral(table, otherEnt->Columns, cp));
      indexed.Carry(otherEnt->Columns);
      literal.Carry(otherEnt->Columns);
    } else if (before == std::string("the_same_ent")) {
      indexed.Write(MatchStudents(table, ent->Columns, cp));
    }
    indexed.Write(MatchStudents(table, ent->Columns, cp));
    literal.Write(MatchStudentsLiteral(table, ent->Columns, cp));
    EXPECT_EQ(SlotTexts(indexed, ent->Columns), SlotTexts(literal, ent->Columns));
    EXPECT_TRUE(BytesEqual(MergedText(table, ent->Columns, literal), MergedText(table, ent->Columns, indexed)));
  }
}

// Letters outside ASCII whose case folding is a plain letter (the Kelvin sign folds to k, the long s to
// s): an identifier written with them and one in plain ASCII must meet under the index exactly when
// the list lookup finds them equal.
TEST(MergeEquivalenceUtf8, PlainAndFoldedToPlainIdentifiers) {
  const CodePage& cp = Utf8Cp();
  const TColumnTable ent = MakeTable(EntLists,
                                     {{"u1", "ELEVE", "Léa", "MARTIN", "K.MARTIN", "paul.ſmith", "PAUL.SMITH"},
                                      {"\u212A.martin", "PARENT", "Karl", "MARTIN"},
                                      {"k.martin", "PARENT", "Paul", "MARTIN"},
                                      {"paul.smith", "PARENT", "Paul", "SMITH"}},
                                     cp);
  const TColumnTable students =
      MakeTable(StudentFields, {{"MARTIN", "Léa", "", "MARTIN", "Karl", "MARTIN", "Paul", "SMITH", "Paul"}}, cp);
  const TMatch literal = MatchStudentsLiteral(students, ent, cp);
  EXPECT_TRUE(MatchStudents(students, ent, cp) == literal);
  // With Unicode's simple case folding, the lookup meets the folded-to-plain spellings.
  EXPECT_EQ(SlotTexts(Written(literal), ent), (Rows{{"u1", "\u212A.martin", "", "paul.smith", "", ""}}));
}

// Identifiers built to be nearly equal: letter case, accents, "ß" and "ss", "æ" and "ae", "œ" and "oe",
// soft hyphens, hyphens, apostrophes, control bytes, blanks. Whatever the comparison of the code page
// decides about each pair (Unicode folding on Linux, CompareStringA on Windows, where "ß" equals "ss"),
// the index must find for every link the first account the list lookup finds.
TEST_P(MergeEquivalence, IndexedEqualsLiteralOnNearEqualIdentifiers) {
  const CodePage& cp = GetParam().Get();
  static const char* const kPieces[] = {"a",  "A",  "é", "É",      "e", "ß", "ss", "SS", "æ",   "ae", "Æ",
                                        "œ",  "oe", "Œ", "\u00AD", "-", "'", "’",  "\x01", " ", "1", "."};
  std::mt19937 rng(77);
  const auto identifier = [&] {
    std::string utf8;
    for (std::size_t k = 0, n = 1 + rng() % 3; k < n; ++k) utf8 += kPieces[rng() % std::size(kPieces)];
    return cp.FromUtf8(utf8);
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TColumnTable ent(EntLists), students(StudentFields);
    // One student account linked to near-equal identifiers, then accounts bearing such identifiers,
    // each named as a guardian of the student.
    ent[1].Add("e");
    ent[2].Add("ELEVE");
    ent[3].Add("Zoé");
    ent[4].Add("MARTIN");
    for (int k = 5; k <= 8; ++k) ent[k].Add(identifier());
    for (int r = 0; r < 60; ++r) {
      ent[1].Add(identifier());
      ent[2].Add("PARENT");
      ent[3].Add("P" + std::to_string(r % 5));
      ent[4].Add("N");
      for (int k = 5; k <= 8; ++k) ent[k].Add("");
    }
    const Row student = {"MARTIN", "Zoé", "", "N", "P0", "N", "P1", "N", "P2", "N", "P3", "N", "P4"};
    for (int k = 1; k <= StudentFields; ++k) students[k].Add(cp.FromUtf8(student[static_cast<std::size_t>(k - 1)]));
    EXPECT_TRUE(MatchStudents(students, ent, cp) == MatchStudentsLiteral(students, ent, cp));
  }
}

const CodePage& SystemCp() { return SystemCodePage(); }

INSTANTIATE_TEST_SUITE_P(CodePages, MergeEquivalence,
                         ::testing::Values(CodePageParam{"utf8", &Utf8Cp}, CodePageParam{"cp1252", &Cp1252},
                                           CodePageParam{"system", &SystemCp}),
                         [](const ::testing::TestParamInfo<CodePageParam>& info) { return info.param.Name; });

}  // namespace
}  // namespace jumelor::test
