// Matching students and teachers with ENT accounts: each named case runs through the indexed match
// and the literal scan, under a UTF-8 and a Windows-1252 code page, and both must give the expected slots.
#include <gtest/gtest.h>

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


// ENT rows: identifier, profile, first name, last name, links 1..4.
// Student rows: last, first, birth date, guardians 1..5 (last, first), then slots 14..19 if pre-filled.
// Expected: slots 14..19 of every student row after the merge.
struct StudentCase {
  // Becomes part of the generated test name, where googletest accepts only letters, digits and
  // underscores, and must be unique within its table.
  const char* Name;
  // Row order counts: among student accounts of equal name the first is taken, and a link goes to
  // the first row bearing its identifier. The first name comes before the last name here, the
  // reverse of the student rows.
  Rows Ent;
  // A row may stop early; the cells left out become empty strings, so all lists of the table keep
  // the same length.
  Rows Students;
  // One row of six per student: the account's identifier from column 14, then guardian k's from
  // column 14 + k. Guardian k is compared by the names in columns 2k + 2 and 2k + 3, so guardian 5
  // reads 12 and 13 and fills 19.
  Rows Expected;
  // Counts student rows that found an account, not accounts used: three spellings of one pupil
  // against a single account give 3. Guardian links add nothing to it.
  std::size_t Matched;
};
// googletest finds this by argument-dependent lookup and prints the case name for a failing
// parameter instead of a dump of the struct's bytes.
void PrintTo(const StudentCase& c, std::ostream* os) { *os << c.Name; }

// A student row with no guardians and empty slots.
Row Pupil(std::string last, std::string first) { return {std::move(last), std::move(first), "01/01/2010"}; }

// What an unmatched row shows when its slots began empty; a pre-filled row keeps its old values,
// so its case spells them out. This must stay above the case table, which copies it while the
// globals are initialised in order of definition.
const Row kNone = {"", "", "", "", "", ""};

// Two comparisons are at work. Names and profiles fold only a to z, so É and é differ; identifiers
// in links also fold accented letters, so Élodie.Faure finds élodie.faure, and the slot receives
// the account's own spelling. Links are handled in order and each writes at most one slot. With
// links s1, x, s2 and guardians Julien then Sophie, s1 writes slot 16, x writes 15 and s2
// overwrites 16, leaving x and s2. A link that finds no account, or an account whose name fits no
// guardian, leaves the slots as they were.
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
    {"unmatched_student_keeps_its_slots",
     {{"u1", "ELEVE", "Léa", "MARTIN", "gone"}},
     {{"PETIT", "Lucas", "05/01/2011", "", "", "", "", "", "", "", "", "", "", "old", "o1", "o2", "o3", "o4", "o5"},
      {"MARTIN", "Léa", "14/03/2010", "", "", "", "", "", "", "", "", "", "", "old", "o1", "o2", "o3", "o4", "o5"},
      Pupil("PETIT", "Lucas")},
     {{"old", "o1", "o2", "o3", "o4", "o5"}, {"u1", "o1", "o2", "o3", "o4", "o5"}, kNone},
     1},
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
     {{"MARTIN", "Léa", "14/03/2010", "MARTIN", "Julien", "BERNARD", "Sophie", "", "", "", "", "", "", "old", "o1",
       "o2", "o3", "o4", "o5"}},
     {{"u1", "o1", "g", "o3", "o4", "o5"}},
     1},
    {"ent_without_rows_leaves_every_student_unmatched",
     {},
     {Pupil("MARTIN", "Léa"), {"", "", "", "", "", "", "", "", "", "", "", "", "", "old", "", "", "", "", "x"}},
     {kNone, {"old", "", "", "", "", "x"}},
     0},
    {"export_without_rows", {{"u1", "ELEVE", "Léa", "MARTIN"}}, {}, {}, 0},
};

using StudentParam = std::tuple<StudentCase, CodePageParam>;

class StudentMatch : public ::testing::TestWithParam<StudentParam> {};

// Each way is held to the handwritten slots rather than to the other way's result, so a mistake
// common to both still fails.
TEST_P(StudentMatch, IndexedAndLiteralGiveTheExpectedSlots) {
  const auto& [c, cpp] = GetParam();
  const CodePage& cp = cpp.Get();
  const TColumnTable ent = MakeTable(EntLists, c.Ent, cp);
  // Never passed to a match itself: it is the common starting point of both ways and the reference
  // for the columns that must not change.
  const TColumnTable before = MakeTable(StudentLists, c.Students, cp);
  // The tables hold bytes of the code page under test, so the expected text needs the same
  // conversion: é is two bytes in UTF-8 and one in Windows-1252.
  const Rows expected = InCodePage(c.Expected, cp);

  using Match = std::function<std::size_t(TColumnTable&, const TColumnTable&, const CodePage&)>;
  // std::function gives the lambda and the plain function one type, so both fit in one array and
  // go through the same checks.
  const std::pair<const char*, Match> ways[] = {
      {"indexed", [](TColumnTable& s, const TColumnTable& e, const CodePage& p) { return MatchStudents(s, e, p); }},
      {"literal", &MatchStudentsLiteral}};
  for (const auto& [way, match] : ways) {
    SCOPED_TRACE(way);
    // A fresh copy for each way; otherwise the literal scan would start with the slots the indexed
    // match had filled, and a write it missed would go unnoticed.
    TColumnTable students = before;
    EXPECT_EQ(match(students, ent, cp), c.Matched);
    EXPECT_EQ(Slots(students, 14, 19), expected);
    // Nothing but the slots changes.
    EXPECT_EQ(Slots(students, 1, 13), Slots(before, 1, 13));
    // A second run over the same tables gives the same slots.
    match(students, ent, cp);
    // This run began with filled slots, so equality shows that they do not steer the match and
    // that unmatched rows are still left alone.
    EXPECT_EQ(Slots(students, 14, 19), expected);
  }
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

// Teacher rows: last, first, then slot 3 if pre-filled. Expected: slot 3 of every row.
struct TeacherCase {
  const char* Name;
  // Same column order as for students; these cases stop after the last name because a teacher has
  // no guardians to link.
  Rows Ent;
  Rows Teachers;
  // One identifier per teacher row, in row order; an unmatched row expects whatever its third cell
  // held before, empty or not.
  std::vector<std::string> Expected;
  std::size_t Matched;
};
void PrintTo(const TeacherCase& c, std::ostream* os) { *os << c.Name; }

// The profile is tested along with the name and must be equal as a whole, so ENSEIGNANTE is passed
// over. For Nathalie GIRARD, row x has the right name but a student profile, n1 is the first
// teacher and wins, and n2 is never reached, whichever letter case the export uses.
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
     {{"HÉBERT", "Agnès", "old"}, {"ROBIN", "Claire", "old"}},
     {"old", "t1"},
     1},
    {"ent_without_rows", {}, {{"ROBIN", "Claire"}, {"HÉBERT", "Agnès", "old"}}, {"", "old"}, 0},
    {"export_without_rows", {{"t1", "ENSEIGNANT", "Claire", "ROBIN"}}, {}, {}, 0},
};

using TeacherParam = std::tuple<TeacherCase, CodePageParam>;

class TeacherMatch : public ::testing::TestWithParam<TeacherParam> {};

// Neither teacher match takes a code page: names and profiles fold only a to z, and no linked
// identifiers have to be looked up.
TEST_P(TeacherMatch, IndexedAndLiteralGiveTheExpectedSlot) {
  const auto& [c, cpp] = GetParam();
  const CodePage& cp = cpp.Get();
  const TColumnTable ent = MakeTable(EntLists, c.Ent, cp);
  const TColumnTable before = MakeTable(TeacherLists, c.Teachers, cp);
  std::vector<std::string> expected;
  // Converted one by one, as the expectation here is a flat list and not rows.
  for (const std::string& e : c.Expected) expected.push_back(cp.FromUtf8(e));

  using Match = std::function<std::size_t(TColumnTable&, const TColumnTable&)>;
  const std::pair<const char*, Match> ways[] = {
      {"indexed", [](TColumnTable& t, const TColumnTable& e) { return MatchTeachers(t, e); }},
      {"literal", &MatchTeachersLiteral}};
  for (const auto& [way, match] : ways) {
    SCOPED_TRACE(way);
    // Copied anew so that the second way cannot pass on identifiers written by the first.
    TColumnTable teachers = before;
    EXPECT_EQ(match(teachers, ent), c.Matched);
    EXPECT_EQ(ListOf(teachers, 3), expected);
    // Column 3 is the only one a teacher match may write; the names must come out byte for byte as
    // they went in.
    EXPECT_EQ(Slots(teachers, 1, 2), Slots(before, 1, 2));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TeacherMatch,
                         ::testing::Combine(::testing::ValuesIn(kTeacherCases), ::testing::ValuesIn(kCodePages)),
                         [](const ::testing::TestParamInfo<TeacherParam>& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

// A table the merge could only half process is refused before any slot is written.
TEST(MergeShape, RefusesTablesWithListsOfUnequalLengthOrTooFewLists) {
  // One code page is enough here, since the refusal depends on the shape of the tables and not on
  // their text.
  const CodePage& cp = Utf8Cp();
  // This account fits both pupils below, so a match that checked the shape too late would leave u1
  // in a slot.
  const TColumnTable ent = MakeTable(EntLists, {{"u1", "ELEVE", "Léa", "MARTIN"}}, cp);
  const Rows students = {Pupil("MARTIN", "Léa"), Pupil("MARTIN", "Léa")};

  TColumnTable ragged = MakeTable(StudentLists, students, cp);
  // Only the last list, guardian 5's slot, is shortened, to one entry against two elsewhere.
  // Looking at the leading lists alone would miss it.
  ragged[19].Delete(1);
  // Taken after the deletion, so the comparison below covers the uneven table exactly as the calls
  // received it.
  const TColumnTable raggedBefore = ragged;
  EXPECT_THROW(MatchStudents(ragged, ent, cp), std::invalid_argument);
  EXPECT_THROW(MatchStudentsLiteral(ragged, ent, cp), std::invalid_argument);
  EXPECT_THROW(BuildStudentLines(ragged), std::invalid_argument);
  EXPECT_EQ(ragged, raggedBefore);

  TColumnTable shortEnt = MakeTable(EntLists, {{"u1", "ELEVE", "Léa", "MARTIN"}}, cp);
  // The fourth link's list is now empty while the other ENT lists hold one row, so the account
  // table has to be checked too.
  shortEnt[8].Clear();
  // The student table is even this time, so the exception can only come from the ENT side.
  TColumnTable fine = MakeTable(StudentLists, students, cp);
  EXPECT_THROW(MatchStudents(fine, shortEnt, cp), std::invalid_argument);
  // Both identifiers are still empty although both pupils have a fitting account, which shows that
  // the refusal came before the first write.
  EXPECT_EQ(ListOf(fine, 14), (std::vector<std::string>{"", ""}));

  // With one list too few there is no third list to receive the identifier. The lists present are
  // of equal length, so the number of lists has to be tested separately.
  TColumnTable narrow = MakeTable(TeacherLists - 1, {{"ROBIN", "Claire"}}, cp);
  EXPECT_THROW(MatchTeachers(narrow, ent), std::invalid_argument);
  EXPECT_THROW(BuildTeacherLines(narrow), std::invalid_argument);
}

}  // namespace
}  // namespace jumelor::test
