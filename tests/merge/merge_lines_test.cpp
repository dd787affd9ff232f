// The merged lines, compared as the bytes a save writes.
#include <gtest/gtest.h>

#include <string>

#include "merge/merge.h"
#include "merge/merge_tables.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

const std::string kStudentHeader =
    "uid_ELEVE;nom_ELEVE;prenom_ELEVE;date_naissance;nom_RESP1;prenom_RESP1;CAS_RESP1;nom_RESP2;prenom_RESP2;"
    "CAS_RESP2;nom_RESP3;prenom_RESP3;CAS_RESP3;nom_RESP4;prenom_RESP4;CAS_RESP4;nom_RESP5;prenom_RESP5;CAS_RESP5";

TEST(StudentLines, FieldOrderSeparatorsAndLineEnds) {
  for (const CodePage* cp : {&Utf8Cp(), &Cp1252()}) {
    SCOPED_TRACE(cp->Name());
    // Every cell distinct, so a column out of place shows.
    const TColumnTable t = MakeTable(
        StudentLists,
        {{"N", "P", "D", "n1", "p1", "n2", "p2", "n3", "p3", "n4", "p4", "n5", "p5", "U", "c1", "c2", "c3", "c4", "c5"},
         {"LECŒUR", "Zoé", "19/01/2010", "LECŒUR", "Benoît"},
         {"A \"B\"", "x;y", "", "", "", "", "", "", "", "", "", "", "", "id"}},
        *cp);
    const std::string expected = cp->FromUtf8(
        kStudentHeader + "\r\n" +
        "U;N;P;D;n1;p1;c1;n2;p2;c2;n3;p3;c3;n4;p4;c4;n5;p5;c5\r\n"
        ";LECŒUR;Zoé;19/01/2010;LECŒUR;Benoît;;;;;;;;;;;;;\r\n"
        "id;A \"B\";x;y;;;;;;;;;;;;;;;;\r\n");
    const TStringList lines = BuildStudentLines(t);
    EXPECT_EQ(lines.Count(), 4u);
    EXPECT_TRUE(BytesEqual(expected, lines.Text()));
  }
}

TEST(StudentLines, ExportWithoutRowsGivesTheHeaderAlone) {
  const TStringList lines = BuildStudentLines(TColumnTable(StudentLists));
  EXPECT_TRUE(BytesEqual(kStudentHeader + "\r\n", lines.Text()));
}

// A value holding a line break (impossible after a load, possible in a table built otherwise) stays
// in its line instead of splitting the list.
TEST(StudentLines, ValueWithLineBreakStaysInItsLine) {
  const TColumnTable t = MakeTable(StudentLists, {{"a\rb", "c\nd"}}, Utf8Cp());
  const TStringList lines = BuildStudentLines(t);
  ASSERT_EQ(lines.Count(), 2u);
  EXPECT_EQ(lines.Get(1), ";a\rb;c\nd;;;;;;;;;;;;;;;;");
}

TEST(TeacherLines, FieldOrderSeparatorsAndLineEnds) {
  for (const CodePage* cp : {&Utf8Cp(), &Cp1252()}) {
    SCOPED_TRACE(cp->Name());
    const TColumnTable t =
        MakeTable(TeacherLists, {{"MOULIN", "Cédric", "c.moulin"}, {"HÉBERT", "Agnès"}, {"", "", ""}}, *cp);
    const std::string expected = cp->FromUtf8(
        "uid_PROF;nom_PROF;prenom_PROF\r\n"
        "c.moulin;MOULIN;Cédric\r\n"
        ";HÉBERT;Agnès\r\n"
        ";;\r\n");
    EXPECT_TRUE(BytesEqual(expected, BuildTeacherLines(t).Text()));
  }
  EXPECT_TRUE(BytesEqual("uid_PROF;nom_PROF;prenom_PROF\r\n", BuildTeacherLines(TColumnTable(TeacherLists)).Text()));
}

// The lines own their bytes: the tables they came from may change or go.
TEST(TeacherLines, OutliveTheirTable) {
  TStringList lines;
  {
    TColumnTable t = MakeTable(TeacherLists, {{"MOULIN", "Cédric", "c.moulin"}}, Utf8Cp());
    lines = BuildTeacherLines(t);
    t[1].Put(0, "CHANGED");
  }
  EXPECT_EQ(lines.Get(1), "c.moulin;MOULIN;Cédric");
}

}  // namespace
}  // namespace jumelor::test
