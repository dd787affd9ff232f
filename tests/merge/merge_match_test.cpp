// Matching students and teachers with ENT accounts: each named case runs through the indexed match
// and the literal scan, under a UTF-8 and a Windows-1252 code page; both must give one answer, and the
// result slots it leaves (over those of a merge with an earlier ENT file, where the case has one) must be
// the expected ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>

#include "merge/merge.h"
#include "reference/literal.h"
#include "merge/merge_tables.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {


// ENT rows: identifier, profile, first name, last name, links 1..4, and the birth date when a row has it
// (the table then has its ninth list).
// Student rows: last, first, birth date, guardians 1..5 (last, first).
// Earlier: the ENT rows of a file merged before `Ent` was loaded (none when empty).
// Expected: the slots of every student row after the merge: the student's identifier, guardians 1..5's.
struct StudentCase {
  const char* Name;
  Rows Ent;
  Rows Students;
  Rows Expected;
  std::size_t Matched;
  Rows Earlier = {};
};

// The ENT table of `rows`, with its birth-date list when a row gives a date.
TColumnTable EntTable(const Rows& rows, const CodePage& cp) {
  const bool dated = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.size() > EntLists; });
  return MakeTable(dated ? EntBirth : EntLists, rows, cp);
}
void PrintTo(const StudentCase& c, std::ostream* os) { *os << c.Name; }

// A student row with no guardians and empty slots.
Row Pupil(std::string last, std::string first) { return {std::move(last), std::move(first), "01/01/2010"}; }

// What an unmatched row shows when its slots began empty; a pre-filled row keeps its old values,
// so its case spells them out. This must stay above the case table, which copies it while the
// globals are initialised in order of definition.
const Row kNone = {"", "", "", "", "", ""};

const StudentCase kStudentCases[] = {
    {"letter_case_a_to_z_matches",
     {{"u1", "ELEVE", "jean", "DUPONT"}},
     {Pupil("Dupont", "JEAN"), Pupil("dupont", "Jean"), Pupil("DUPONT", "jean")},
     {{"u1", "", "", "", "", ""}, {"u1", "", "", "", "", ""}, {"u1", "", "", "", "", ""}},
     3},
    {"accented_capital_differs",
     {{"u1", "ELEVE", "Hélène", "Durand"}},
     {Pupil("Durand", "HÉLÈNE"), Pupil("DURAND", "hélène"), Pupil("durand", "HéLèNE")},
     {kNone, {"u1", "", "", "", "", ""}, {"u1", "", "", "", "", ""}},
     2},
    {"accent_blank_hyphen_apostrophe_count",
     {{"u1", "ELEVE", "Jean-Baptiste", "DE LA FONTAINE"}, {"u2", "ELEVE", "Aïssatou", "N'DIAYE"}},
     {Pupil("DELAFONTAINE", "Jean-Baptiste"), Pupil("DE LA FONTAINE", "Jean Baptiste"),
      Pupil("DE  LA FONTAINE", "Jean-Baptiste"), Pupil("De La Fontaine", "jean-baptiste"),
      Pupil("NDIAYE", "Aïssatou"), Pupil("N'DIAYE", "Aissatou"), Pupil("n'diaye", "aïssatou")},
     {kNone, kNone, kNone, {"u1", "", "", "", "", ""}, kNone, kNone, {"u2", "", "", "", "", ""}},
     2},
    {"profile_case_a_to_z_only",
     {{"u1", "eleve", "Léa", "MARTIN"},
      {"u2", "Eleve", "Hugo", "MARTIN"},
      {"u3", "élève", "Zoé", "MARTIN"},
      {"u4", "PARENT", "Anna", "MARTIN"},
      {"u5", "ELEVES", "Tom", "MARTIN"},
      {"u6", "ENSEIGNANT", "Ugo", "MARTIN"}},
     {Pupil("MARTIN", "Léa"), Pupil("MARTIN", "Hugo"), Pupil("MARTIN", "Zoé"), Pupil("MARTIN", "Anna"),
      Pupil("MARTIN", "Tom"), Pupil("MARTIN", "Ugo")},
     {{"u1", "", "", "", "", ""}, {"u2", "", "", "", "", ""}, kNone, kNone, kNone, kNone},
     2},
    {"homonyms_take_the_first_student_account",
     {{"p1", "PARENT", "Léa", "MARTIN"},
      {"u1", "ELEVE", "Léa", "MARTIN", "g1"},
      {"u2", "eleve", "léa", "martin", "g2"},
      {"g1", "PARENT", "Paul", "MARTIN"},
      {"g2", "PARENT", "Paul", "MARTIN"}},
     {{"MARTIN", "Léa", "01/01/2010", "MARTIN", "Paul"}, {"Martin", "LéA", "02/02/2012", "martin", "PAUL"}},
     {{"u1", "g1", "", "", "", ""}, {"u1", "g1", "", "", "", ""}},
     2},
    {"empty_names_match_the_first_empty_student_account",
     {{"p", "PARENT", "", ""}, {"u1", "ELEVE", "x", ""}, {"u2", "ELEVE", "", ""}, {"u3", "ELEVE", "", ""}},
     {Pupil("", ""), Pupil("", "X"), Pupil("y", "")},
     {{"u2", "", "", "", "", ""}, {"u1", "", "", "", "", ""}, kNone},
     2},
    {"unmatched_student_keeps_what_an_earlier_ent_file_gave",
     {{"u1", "ELEVE", "Léa", "MARTIN", "gone"}},
     {{"PETIT", "Lucas", "05/01/2011", "PETIT", "Nicolas"},
      {"MARTIN", "Léa", "14/03/2010", "MARTIN", "Julien"},
      {"GARCIA", "Inès", "11/02/2012"}},
     {{"old", "o1", "", "", "", ""}, {"u1", "o2", "", "", "", ""}, kNone},
     1,
     {{"old", "ELEVE", "Lucas", "PETIT", "o1"},
      {"o1", "PARENT", "Nicolas", "PETIT"},
      {"old2", "ELEVE", "Léa", "MARTIN", "o2"},
      {"o2", "PARENT", "Julien", "MARTIN"}}},
    {"empty_and_dangling_links_write_nothing",
     {{"u1", "ELEVE", "Léa", "MARTIN", "", "nobody", "g1", ""}, {"g1", "PARENT", "Julien", "MARTIN"}},
     {{"MARTIN", "Léa", "14/03/2010", "BERNARD", "Sophie", "MARTIN", "Julien"}},
     {{"u1", "", "g1", "", "", ""}},
     1},
    {"link_differing_in_case_writes_column_1",
     {{"u1", "ELEVE", "Hugo", "MARTIN", "JULIEN.MARTIN", "Élodie.Faure", "elodie.faure"},
      {"julien.martin", "PARENT", "Julien", "MARTIN"},
      {"élodie.faure", "PARENT", "Élodie", "FAURE"}},
     {{"MARTIN", "Hugo", "02/09/2012", "MARTIN", "Julien", "FAURE", "Élodie"}},
     {{"u1", "julien.martin", "élodie.faure", "", "", ""}},
     1},
    {"duplicate_identifiers_the_first_row_is_the_linked_account",
     {{"u1", "ELEVE", "Zoé", "LECŒUR", "B.LECŒUR"},
      {"b.lecœur", "ELEVE", "Marc", "AUTRE"},
      {"B.LECŒUR", "PARENT", "Benoît", "LECŒUR"}},
     {{"LECŒUR", "Zoé", "19/01/2010", "LECŒUR", "Benoît"}},
     {{"u1", "", "", "", "", ""}},
     1},
    {"linked_account_profile_is_not_tested",
     {{"u1", "ELEVE", "Zoé", "FAURE", "sib"}, {"sib", "ELEVE", "Élodie", "FAURE"}},
     {{"FAURE", "Zoé", "19/01/2010", "FAURE", "Élodie"}},
     {{"u1", "sib", "", "", "", ""}},
     1},
    {"account_matching_two_guardians_goes_to_the_first",
     {{"u1", "ELEVE", "Hugo", "MARTIN", "j"}, {"j", "PARENT", "Julien", "MARTIN"}},
     {{"MARTIN", "Hugo", "02/09/2012", "MARTIN", "Julien", "Martin", "JULIEN"}},
     {{"u1", "j", "", "", "", ""}},
     1},
    {"two_links_to_one_guardian_the_later_wins",
     {{"u1", "ELEVE", "Hugo", "MARTIN", "s1", "x", "s2"},
      {"s1", "PARENT", "Sophie", "BERNARD"},
      {"s2", "PARENT", "sophie", "bernard"},
      {"x", "PARENT", "Julien", "MARTIN"}},
     {{"MARTIN", "Hugo", "02/09/2012", "MARTIN", "Julien", "BERNARD", "Sophie"}},
     {{"u1", "x", "s2", "", "", ""}},
     1},
    {"links_fill_guardians_in_any_order_guardian_5_included",
     {{"u1", "ELEVE", "Tim", "MOREAU", "g5", "g3", "g1", "g4"},
      {"g1", "PARENT", "Olivier", "MOREAU"},
      {"g3", "PARENT", "Jacqueline", "MOREAU"},
      {"g4", "PARENT", "Gérard", "MOREAU"},
      {"g5", "PARENT", "Anne", "ROUX"}},
     {{"MOREAU", "Tim", "12/05/2012", "MOREAU", "Olivier", "GIRARD", "Nathalie", "MOREAU", "Jacqueline", "MOREAU",
       "Gérard", "ROUX", "Anne"}},
     {{"u1", "g1", "", "g3", "g4", "g5"}},
     1},
    {"guardian_names_must_match_in_their_own_columns",
     {{"u1", "ELEVE", "Tim", "MOREAU", "g"}, {"g", "PARENT", "Olivier", "MOREAU"}},
     {{"MOREAU", "Tim", "12/05/2012", "Olivier", "MOREAU", "MOREAU", "Olivier "}},
     {{"u1", "", "", "", "", ""}},
     1},
    {"a_new_match_replaces_old_values_only_where_it_writes",
     {{"u1", "ELEVE", "Léa", "MARTIN", "g"}, {"g", "PARENT", "Sophie", "BERNARD"}},
     {{"MARTIN", "Léa", "14/03/2010", "MARTIN", "Julien", "BERNARD", "Sophie", "ROUX", "Anne", "FAURE", "Élodie",
       "SIMON", "Laurent"}},
     {{"u1", "o1", "g", "o3", "", "o5"}},
     1,
     {{"old", "ELEVE", "Léa", "MARTIN", "o1", "o2", "o3", "o5"},
      {"o1", "PARENT", "Julien", "MARTIN"},
      {"o2", "PARENT", "Sophie", "BERNARD"},
      {"o3", "PARENT", "Anne", "ROUX"},
      {"o5", "PARENT", "Laurent", "SIMON"}}},
    {"ent_without_rows_leaves_every_student_unmatched",
     {},
     {Pupil("MARTIN", "Léa"), {"ROY", "Emma", "30/01/2012", "ROY", "Sandrine"}},
     {kNone, {"old", "s", "", "", "", ""}},
     0,
     {{"old", "ELEVE", "Emma", "ROY", "s"}, {"s", "PARENT", "Sandrine", "ROY"}}},
    {"homonyms_the_only_one_with_the_students_birth_date",
     {{"u1", "ELEVE", "Lucas", "PETIT", "g1", "", "", "", "2012-04-23"},
      {"u2", "ELEVE", "lucas", "petit", "g2", "", "", "", "05/01/2011"},
      {"g1", "PARENT", "Stéphane", "PETIT"},
      {"g2", "PARENT", "Nicolas", "PETIT"}},
     {{"PETIT", "Lucas", "5/1/2011", "PETIT", "Nicolas"},
      {"PETIT", "Lucas", "23/04/2012", "PETIT", "Stéphane"},
      {"PETIT", "Lucas", "01/01/2013", "PETIT", "Nicolas"},
      {"PETIT", "Lucas", "31/02/2011", "PETIT", "Nicolas"}},
     {{"u2", "g2", "", "", "", ""}, {"u1", "g1", "", "", "", ""}, {"u1", "", "", "", "", ""}, {"u1", "", "", "", "", ""}},
     4},
    {"homonyms_two_with_the_students_birth_date_the_first",
     {{"u1", "ELEVE", "Zoé", "ROY", "", "", "", "", "2012-01-30"},
      {"u2", "ELEVE", "Zoé", "ROY", "", "", "", "", "30/01/2012"},
      {"u3", "ELEVE", "Zoé", "ROY", "", "", "", "", "30/01/2012"}},
     {{"ROY", "Zoé", "30/01/2012"}},
     {{"u1", "", "", "", "", ""}},
     1},
    {"homonyms_a_later_one_with_the_date_the_first_without_it",
     {{"x1", "PARENT", "Zoé", "ROY", "", "", "", "", "30/01/2012"},
      {"u1", "ELEVE", "Zoé", "ROY", "", "", "", "", ""},
      {"u2", "ELEVE", "Zoé", "ROY", "", "", "", "", "bientôt"},
      {"u3", "ELEVE", "ZOé", "roy", "", "", "", "", "2012-01-30"}},
     {{"ROY", "Zoé", "30/01/2012"}},
     {{"u3", "", "", "", "", ""}},
     1},
    {"export_without_rows", {{"u1", "ELEVE", "Léa", "MARTIN"}}, {}, {}, 0},
};

using StudentParam = std::tuple<StudentCase, CodePageParam>;

class StudentMatch : public ::testing::TestWithParam<StudentParam> {};

TEST_P(StudentMatch, IndexedAndLiteralGiveTheExpectedSlots) {
  const auto& [c, cpp] = GetParam();
  const CodePage& cp = cpp.Get();
  const TColumnTable ent = EntTable(c.Ent, cp);
  const TColumnTable earlierEnt = EntTable(c.Earlier, cp);
  const TColumnTable students = MakeTable(StudentFields, c.Students, cp);
  const Rows expected = InCodePage(c.Expected, cp);

  using Match = std::function<TMatch(const TColumnTable&, const TColumnTable&, const CodePage&)>;
  const std::pair<const char*, Match> ways[] = {
      {"indexed", [](const TColumnTable& s, const TColumnTable& e, const CodePage& p) { return MatchStudents(s, e, p); }},
      {"literal", &MatchStudentsLiteral}};
  std::vector<TMatch> answers;
  for (const auto& [way, match] : ways) {
    SCOPED_TRACE(way);
    TResultSlots slots(students.Rows(), true);
    if (!c.Earlier.empty()) {
      slots.Write(match(students, earlierEnt, cp));
      slots.Carry(earlierEnt);
    }
    answers.push_back(match(students, ent, cp));
    EXPECT_EQ(Matched(answers.back()), c.Matched);
    slots.Write(answers.back());
    EXPECT_EQ(SlotTexts(slots, ent), expected);
    // A second run over the same tables leaves the same slots.
    slots.Write(match(students, ent, cp));
    EXPECT_EQ(SlotTexts(slots, ent), expected);
  }
  EXPECT_TRUE(answers[0] == answers[1]);
}

// Without its birth-date list, the ENT table's homonyms go to the first in file order, whatever the dates.
TEST(StudentMatchBirth, WithoutTheEntsDatesTheFirstHomonym) {
  const CodePage& cp = Utf8Cp();
  Rows withDates = {{"u1", "ELEVE", "Lucas", "PETIT", "", "", "", "", "2012-04-23"},
                    {"u2", "ELEVE", "Lucas", "PETIT", "", "", "", "", "05/01/2011"}};
  const TColumnTable students = MakeTable(StudentFields, {{"PETIT", "Lucas", "05/01/2011"}}, cp);
  EXPECT_EQ(MatchStudents(students, EntTable(withDates, cp), cp).Account(0), 1u);
  for (Row& r : withDates) r.pop_back();
  EXPECT_EQ(MatchStudents(students, EntTable(withDates, cp), cp).Account(0), 0u);
  // A ninth list left empty (its field name not in the header) is no dates either.
  EXPECT_EQ(MatchStudents(students, MakeTable(EntBirth, withDates, cp), cp).Account(0), 0u);
}

// Combine pairs every case with every code page, and each pair is a test of its own that can be
// run or fail separately.
INSTANTIATE_TEST_SUITE_P(Cases, StudentMatch,
                         ::testing::Combine(::testing::ValuesIn(kStudentCases), ::testing::ValuesIn(kCodePages)),
                         [](const ::testing::TestParamInfo<StudentParam>& info) {
                           // The code page's name is needed in the suffix: without it the same
                           // case under two pages would produce a duplicate test name.
                           return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// Teacher rows: last, first. Earlier: the ENT rows of a file merged before `Ent` was loaded. Expected:
// the identifier of every row.
struct TeacherCase {
  const char* Name;
  Rows Ent;
  Rows Teachers;
  std::vector<std::string> Expected;
  std::size_t Matched;
  Rows Earlier = {};
};
void PrintTo(const TeacherCase& c, std::ostream* os) { *os << c.Name; }

const TeacherCase kTeacherCases[] = {
    {"letter_case_a_to_z_matches",
     {{"c.moulin", "ENSEIGNANT", "Cédric", "MOULIN"}},
     {{"Moulin", "CéDRIC"}, {"moulin", "cédric"}, {"MOULIN", "CÉDRIC"}},
     {"c.moulin", "c.moulin", ""},
     2},
    {"accent_blank_hyphen_count",
     {{"h", "ENSEIGNANT", "Hélène", "BLANC-PETIT"}},
     {{"BLANC PETIT", "Hélène"}, {"BLANC-PETIT", "Helene"}, {"blanc-petit", "hélène"}},
     {"", "", "h"},
     1},
    {"profile_case_a_to_z_only_and_students_never_taken",
     {{"s", "ELEVE", "Éric", "LAMBERT"},
      {"a", "élève", "Éric", "LAMBERT"},
      {"b", "ENSEIGNANTE", "Éric", "LAMBERT"},
      {"e1", "Enseignant", "Éric", "LAMBERT"},
      {"e2", "enseignant", "Claire", "ROBIN"}},
     {{"LAMBERT", "Éric"}, {"ROBIN", "Claire"}},
     {"e1", "e2"},
     2},
    {"homonyms_take_the_first_teacher_account",
     {{"x", "ELEVE", "Nathalie", "GIRARD"}, {"n1", "ENSEIGNANT", "Nathalie", "GIRARD"}, {"n2", "ENSEIGNANT", "nathalie", "girard"}},
     {{"GIRARD", "Nathalie"}, {"Girard", "NATHALIE"}},
     {"n1", "n1"},
     2},
    {"empty_names_match_the_first_empty_teacher_account",
     {{"s", "ELEVE", "", ""}, {"t1", "ENSEIGNANT", "", "x"}, {"t2", "ENSEIGNANT", "", ""}},
     {{"", ""}, {"X", ""}},
     {"t2", "t1"},
     2},
    {"unmatched_teacher_keeps_its_identifier",
     {{"t1", "ENSEIGNANT", "Claire", "ROBIN"}},
     {{"HÉBERT", "Agnès"}, {"ROBIN", "Claire"}},
     {"old", "t1"},
     1,
     {{"old", "ENSEIGNANT", "Agnès", "HÉBERT"}, {"old2", "ENSEIGNANT", "Claire", "ROBIN"}}},
    {"ent_without_rows",
     {},
     {{"ROBIN", "Claire"}, {"HÉBERT", "Agnès"}},
     {"", "old"},
     0,
     {{"old", "ENSEIGNANT", "Agnès", "HÉBERT"}}},
    {"export_without_rows", {{"t1", "ENSEIGNANT", "Claire", "ROBIN"}}, {}, {}, 0},
};

using TeacherParam = std::tuple<TeacherCase, CodePageParam>;

class TeacherMatch : public ::testing::TestWithParam<TeacherParam> {};

TEST_P(TeacherMatch, IndexedAndLiteralGiveTheExpectedSlot) {
  const auto& [c, cpp] = GetParam();
  const CodePage& cp = cpp.Get();
  const TColumnTable ent = MakeTable(EntLists, c.Ent, cp), earlierEnt = MakeTable(EntLists, c.Earlier, cp);
  const TColumnTable teachers = MakeTable(TeacherFields, c.Teachers, cp);
  Rows expected;
  for (const std::string& e : c.Expected) expected.push_back({cp.FromUtf8(e)});

  using Match = std::function<TMatch(const TColumnTable&, const TColumnTable&)>;
  const std::pair<const char*, Match> ways[] = {
      {"indexed", [](const TColumnTable& t, const TColumnTable& e) { return MatchTeachers(t, e); }},
      {"literal", &MatchTeachersLiteral}};
  std::vector<TMatch> answers;
  for (const auto& [way, match] : ways) {
    SCOPED_TRACE(way);
    TResultSlots slots(teachers.Rows(), false);
    if (!c.Earlier.empty()) {
      slots.Write(match(teachers, earlierEnt));
      slots.Carry(earlierEnt);
    }
    answers.push_back(match(teachers, ent));
    EXPECT_EQ(Matched(answers.back()), c.Matched);
    slots.Write(answers.back());
    EXPECT_EQ(SlotTexts(slots, ent), expected);
  }
  EXPECT_TRUE(answers[0] == answers[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, TeacherMatch,
                         ::testing::Combine(::testing::ValuesIn(kTeacherCases), ::testing::ValuesIn(kCodePages)),
                         [](const ::testing::TestParamInfo<TeacherParam>& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// A table the merge could only half process is refused before anything is written.
TEST(MergeShape, RefusesTablesWithListsOfUnequalLengthOrTooFewLists) {
  const CodePage& cp = Utf8Cp();
  const TColumnTable ent = MakeTable(EntLists, {{"u1", "ELEVE", "Léa", "MARTIN"}}, cp);
  const Rows students = {Pupil("MARTIN", "Léa"), Pupil("MARTIN", "Léa")};

  TColumnTable ragged = MakeTable(StudentFields, students, cp);
  ragged[13].Delete(1);
  EXPECT_THROW(MatchStudents(ragged, ent, cp), std::invalid_argument);
  EXPECT_THROW(MatchStudentsLiteral(ragged, ent, cp), std::invalid_argument);
  const TResultSlots slots(2, true);
  EXPECT_THROW(TMergedPieces(ragged, ent, slots), std::invalid_argument);

  TColumnTable shortEnt = MakeTable(EntLists, {{"u1", "ELEVE", "Léa", "MARTIN"}}, cp);
  shortEnt[8].Clear();
  EXPECT_THROW(MatchStudents(MakeTable(StudentFields, students, cp), shortEnt, cp), std::invalid_argument);

  const TColumnTable narrow = MakeTable(TeacherFields - 1, {{"ROBIN", "Claire"}}, cp);
  EXPECT_THROW(MatchTeachers(narrow, ent), std::invalid_argument);
  EXPECT_THROW(TMergedPieces(narrow, ent, TResultSlots(1, false)), std::invalid_argument);

  // Slots of another export, or of the other kind, are refused too.
  TResultSlots fewer(1, true);
  EXPECT_THROW(fewer.Write(MatchStudents(MakeTable(StudentFields, students, cp), ent, cp)), std::invalid_argument);
  EXPECT_THROW(TMergedPieces(MakeTable(StudentFields, students, cp), ent, fewer), std::invalid_argument);
}

}  // namespace
}  // namespace jumelor::test
