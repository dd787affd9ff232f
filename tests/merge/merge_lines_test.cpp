// The merged lines, compared as the bytes a save writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "load/load.h"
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

// A small teacher export loaded as the window loads it: blanks, an empty line's row, accents.
void LoadTeachers(const TempDir& dir, TInputState& teachers) {
  for (const char* name : {"NOM", "PRENOM"}) teachers.FieldNames.Add(name);
  teachers.FileName = dir.Write("profs.txt", "Nom;Prenom\r\nMOULIN ; Cédric\r\n;\r\nHÉBERT;Agnès");
  ASSERT_EQ(LoadInput(teachers, Utf8Cp()).Status, TLoadStatus::Ok);
}

// Lines built from loaded tables are held as offsets into one text that is exactly the saved file:
// saving writes that text as it is, until a change to the list makes the list's own entries count.
TEST(TeacherLines, FromLoadedTablesAreTheSavedBytesUntilChanged) {
  TempDir dir;
  TInputState teachers(TeacherInput);
  ASSERT_NO_FATAL_FAILURE(LoadTeachers(dir, teachers));
  const TStringList lines = BuildTeacherLines(teachers.Columns);
  const std::vector<std::string> entries = {"uid_PROF;nom_PROF;prenom_PROF", ";MOULIN;Cédric", ";;", ";HÉBERT;Agnès"};
  const auto saved = [](const std::vector<std::string>& e) {
    std::string bytes;
    for (const std::string& line : e) bytes += line + "\r\n";
    return bytes;
  };
  ASSERT_NE(lines.SavedForm(), nullptr);
  EXPECT_TRUE(BytesEqual(saved(entries), std::string(*lines.SavedForm())));
  EXPECT_TRUE(BytesEqual(saved(entries), lines.Text()));
  const std::string file = dir.File("fusion.csv");
  lines.SaveToFile(file);
  EXPECT_TRUE(BytesEqual(saved(entries), ReadBytes(file)));

  TStringList other;
  other.Add("autre");
  const struct {
    const char* name;
    void (*change)(TStringList&, const TStringList&);
    std::vector<std::string> after;
  } changes[] = {
      {"put", [](TStringList& l, const TStringList&) { l.Put(1, "x"); }, {entries[0], "x", entries[2], entries[3]}},
      {"delete", [](TStringList& l, const TStringList&) { l.Delete(2); }, {entries[0], entries[1], entries[3]}},
      {"add", [](TStringList& l, const TStringList&) { l.Add(""); }, {entries[0], entries[1], entries[2], entries[3], ""}},
      {"add_from_itself", [](TStringList& l, const TStringList&) { l.AddFrom(l, 1); },
       {entries[0], entries[1], entries[2], entries[3], entries[1]}},
      {"put_from_another", [](TStringList& l, const TStringList& o) { l.PutFrom(3, o, 0); },
       {entries[0], entries[1], entries[2], "autre"}},
      {"narrow", [](TStringList& l, const TStringList&) { l.Narrow(1, l[1].substr(1)); },
       {entries[0], "MOULIN;Cédric", entries[2], entries[3]}},
      {"clear", [](TStringList& l, const TStringList&) { l.Clear(); }, {}},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    TStringList changed = lines;
    ASSERT_NE(changed.SavedForm(), nullptr);
    c.change(changed, other);
    EXPECT_EQ(changed.SavedForm(), nullptr);
    EXPECT_TRUE(BytesEqual(saved(c.after), changed.Text()));
    changed.SaveToFile(file);
    EXPECT_TRUE(BytesEqual(saved(c.after), ReadBytes(file)));
  }
  EXPECT_TRUE(BytesEqual(saved(entries), lines.Text()));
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

// Many rows are written in pieces at once, each where the first lines foretell, then put end to end;
// rows far longer than the first ones outgrow that guess and are written again one after the other.
// Either way the bytes are those of one line after the other.
TEST(TeacherLines, ManyRowsOfAnyLengthComeOutInOrder) {
  for (const std::size_t shortRows : {std::size_t{150000}, std::size_t{2000}}) {
    SCOPED_TRACE(shortRows);
    TColumnTable t(TeacherLists);
    std::string expected = "uid_PROF;nom_PROF;prenom_PROF\r\n";
    for (std::size_t r = 0; r < 150000; ++r) {
      const std::string last = r < shortRows ? "N" + std::to_string(r % 7) : std::string(40, 'L') + std::to_string(r);
      const std::string first = "P" + std::to_string(r);
      t[1].Add(last);
      t[2].Add(first);
      t[3].Add(r % 3 == 0 ? "" : "id" + std::to_string(r));
      expected += std::string(t[3][r]) + ";" + last + ";" + first + "\r\n";
    }
    const TStringList lines = BuildTeacherLines(t);
    ASSERT_EQ(lines.Count(), 150001u);
    EXPECT_EQ(lines[149000], std::string(t[3][148999]) + ";" + std::string(t[1][148999]) + ";" + std::string(t[2][148999]));
    EXPECT_TRUE(BytesEqual(expected, lines.Text()));
  }
}

// The merged file handed over piece by piece holds the very bytes of the saved lines, whatever the
// piece size: smaller than the header, than one line, or holding many; from built or loaded tables.
TEST(MergedPieces, AreTheSavedLinesBytes) {
  TempDir dir;
  TInputState loaded(TeacherInput);
  ASSERT_NO_FATAL_FAILURE(LoadTeachers(dir, loaded));
  TColumnTable many(TeacherLists);
  for (std::size_t r = 0; r < 20000; ++r) {
    many[1].Add("N" + std::to_string(r));
    many[2].Add(r % 5 == 0 ? "" : "P" + std::to_string(r));
    many[3].Add(r % 3 == 0 ? "" : "id" + std::to_string(r));
  }
  const TColumnTable longValue =
      MakeTable(TeacherLists, {{"a", "b", "c"}, {std::string(3000, 'L'), "p"}, {"x"}}, Utf8Cp());
  const TColumnTable noStudents(StudentLists), noTeachers(TeacherLists);
  const TColumnTable blanks = MakeTable(StudentLists,
                                        {{"LECŒUR", "Zoé", "19/01/2010", "LECŒUR", "Benoît"},
                                         {},
                                         {"", "", "", "", "", "", "", "", "", "", "", "", "", "id"}},
                                        Cp1252());
  const TColumnTable breaks = MakeTable(StudentLists, {{"a\rb", "c\nd"}, {"\r\n", "", "\n"}}, Utf8Cp());
  const TColumnTable teacherBreaks = MakeTable(TeacherLists, {{"x\r\ny", "z", "\r"}}, Utf8Cp());

  const struct {
    const char* name;
    const TColumnTable& table;
    bool students;
  } cases[] = {
      {"students_empty", noStudents, true},
      {"teachers_empty", noTeachers, false},
      {"students_with_blanks", blanks, true},
      {"line_breaks_in_values", breaks, true},
      {"teacher_line_breaks", teacherBreaks, false},
      {"loaded", loaded.Columns, false},
      {"many_rows", many, false},
      {"a_line_longer_than_the_piece", longValue, false},
  };
  for (const auto& c : cases) {
    const TStringList lines = c.students ? BuildStudentLines(c.table) : BuildTeacherLines(c.table);
    const std::string expected = lines.Text();
    // One piece holds at least a whole line (with its CR LF), and no more than the piece size beyond that.
    std::size_t longestLine = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i) longestLine = std::max(longestLine, lines[i].size() + 2);
    for (const std::size_t pieceSize :
         {std::size_t{1}, std::size_t{40}, std::size_t{4096}, TMergedPieces::kPieceSize}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(pieceSize));
      TMergedPieces pieces(c.table, c.students, pieceSize);
      std::string all;
      std::size_t count = 0, largest = 0;
      for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
        all.append(piece);
        ++count;
        largest = std::max(largest, piece.size());
      }
      EXPECT_TRUE(pieces.Next().empty());
      EXPECT_TRUE(BytesEqual(expected, all));
      EXPECT_LE(largest, std::max(pieceSize, longestLine));
      if (pieceSize == 4096 && expected.size() > 3 * 4096) EXPECT_GT(count, expected.size() / 4096);
    }
  }
}

// A table whose lists differ in length is refused as the builders refuse it.
TEST(MergedPieces, RefuseAnUnevenTable) {
  TColumnTable t = MakeTable(TeacherLists, {{"a", "b", "c"}}, Utf8Cp());
  t[2].Add("extra");
  EXPECT_THROW(TMergedPieces(t, false), std::invalid_argument);
  EXPECT_THROW(TMergedPieces(TColumnTable(TeacherLists), true), std::invalid_argument);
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
