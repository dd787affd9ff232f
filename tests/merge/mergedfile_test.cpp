// The merged files as the one writer makes them, compared as whole bytes: the fields in their order,
// the separators and line ends, the slots' identifiers wherever they come from, in pieces of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "load/load.h"
#include "merge/merge.h"
#include "merge/merge_tables.h"
#include "merge/mergedfile.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

const std::string kStudentHeader =
    "uid_ELEVE;nom_ELEVE;prenom_ELEVE;date_naissance;nom_RESP1;prenom_RESP1;CAS_RESP1;nom_RESP2;prenom_RESP2;"
    "CAS_RESP2;nom_RESP3;prenom_RESP3;CAS_RESP3;nom_RESP4;prenom_RESP4;CAS_RESP4;nom_RESP5;prenom_RESP5;CAS_RESP5";

// Result slots holding `ids` (per row: the person's identifier, then guardians 1..5's; "" for none), as
// two merges with `ent` leave them: `ent` gets an account for each identifier.
TResultSlots SlotsHolding(const Rows& ids, bool students, TColumnTable& ent, const CodePage& cp) {
  ent = TColumnTable(EntLists);
  const auto account = [&](const std::string& id) {
    ent[1].Add(cp.FromUtf8(id));
    for (int k = 2; k <= EntLists; ++k) ent[k].Add("");
    return static_cast<std::uint32_t>(ent.Rows() - 1);
  };
  TMatch first(ids.size(), students), second(ids.size(), students);
  for (std::size_t r = 0; r < ids.size(); ++r)
    for (std::size_t k = 0; k < ids[r].size(); ++k) {
      if (ids[r][k].empty()) continue;
      const std::uint32_t e = account(ids[r][k]);
      if (k == 0) first.SetAccount(r, e);
      // An account's four links reach guardians 1..4; guardian 5's comes from a second merge.
      else if (k < 5) first.SetLink(r, static_cast<int>(k - 1), {e, static_cast<std::uint8_t>(k)});
      else second.SetLink(r, 0, {e, 5});
    }
  TResultSlots slots(ids.size(), students);
  slots.Write(std::move(first));
  slots.Write(std::move(second));
  return slots;
}

TEST(StudentFile, FieldOrderSeparatorsAndLineEnds) {
  for (const CodePage* cp : {&Utf8Cp(), &Cp1252()}) {
    SCOPED_TRACE(cp->Name());
    // Every cell distinct, so a field out of place shows.
    const TColumnTable t = MakeTable(StudentFields,
                                     {{"N", "P", "D", "n1", "p1", "n2", "p2", "n3", "p3", "n4", "p4", "n5", "p5"},
                                      {"LECŒUR", "Zoé", "19/01/2010", "LECŒUR", "Benoît"},
                                      {"A \"B\"", "x;y"}},
                                     *cp);
    TColumnTable ent;
    const TResultSlots slots = SlotsHolding({{"U", "c1", "c2", "c3", "c4", "c5"}, {}, {"id"}}, true, ent, *cp);
    const std::string expected = cp->FromUtf8(kStudentHeader + "\r\n" +
                                              "U;N;P;D;n1;p1;c1;n2;p2;c2;n3;p3;c3;n4;p4;c4;n5;p5;c5\r\n"
                                              ";LECŒUR;Zoé;19/01/2010;LECŒUR;Benoît;;;;;;;;;;;;;\r\n"
                                              "id;A \"B\";x;y;;;;;;;;;;;;;;;;\r\n");
    EXPECT_TRUE(BytesEqual(expected, MergedText(t, ent, slots)));
  }
  EXPECT_EQ(MergedHeader(true), kStudentHeader);
  EXPECT_TRUE(BytesEqual(kStudentHeader + "\r\n", MergedText(TColumnTable(StudentFields), TColumnTable(EntLists),
                                                             TResultSlots(0, true))));
}

TEST(TeacherFile, FieldOrderSeparatorsAndLineEnds) {
  for (const CodePage* cp : {&Utf8Cp(), &Cp1252()}) {
    SCOPED_TRACE(cp->Name());
    const TColumnTable t = MakeTable(TeacherFields, {{"MOULIN", "Cédric"}, {"HÉBERT", "Agnès"}, {"", ""}}, *cp);
    TColumnTable ent;
    const TResultSlots slots = SlotsHolding({{"c.moulin"}, {}, {}}, false, ent, *cp);
    const std::string expected = cp->FromUtf8(
        "uid_PROF;nom_PROF;prenom_PROF\r\n"
        "c.moulin;MOULIN;Cédric\r\n"
        ";HÉBERT;Agnès\r\n"
        ";;\r\n");
    EXPECT_TRUE(BytesEqual(expected, MergedText(t, ent, slots)));
  }
  EXPECT_TRUE(BytesEqual("uid_PROF;nom_PROF;prenom_PROF\r\n",
                         MergedText(TColumnTable(TeacherFields), TColumnTable(EntLists), TResultSlots(0, false))));
}

// Identifiers an ENT file loaded before gave are written as they were kept, beside those of the ENT
// table loaded now.
TEST(StudentFile, CarriedIdentifiersBesideTheLatestOnes) {
  const CodePage& cp = Cp1252();
  const TColumnTable t = MakeTable(StudentFields, {{"N", "P", "D", "n1", "p1"}, {"M", "Q"}}, cp);
  TColumnTable before;
  TResultSlots slots = SlotsHolding({{"avant", "r1"}, {"autre"}}, true, before, cp);
  slots.Carry(before);
  before = TColumnTable();  // the earlier ENT table is gone
  TColumnTable ent = MakeTable(EntLists, {{"élève.m"}}, cp);
  TMatch latest(2, true);
  latest.SetAccount(1, 0);
  slots.Write(std::move(latest));
  const std::string expected = cp.FromUtf8(kStudentHeader + "\r\n" + "avant;N;P;D;n1;p1;r1;;;;;;;;;;;;\r\n" +
                                           "élève.m;M;Q;;;;;;;;;;;;;;;;\r\n");
  EXPECT_TRUE(BytesEqual(expected, MergedText(t, ent, slots)));
}

// A small teacher export loaded as the window loads it: blanks, an empty line's row, accents.
void LoadTeachers(const TempDir& dir, TInputState& teachers) {
  for (const char* name : {"NOM", "PRENOM"}) teachers.FieldNames.Add(name);
  teachers.FileName = dir.Write("profs.txt", "Nom;Prenom\r\nMOULIN ; Cédric\r\n;\r\nHÉBERT;Agnès");
  ASSERT_EQ(LoadInput(teachers, Utf8Cp()).Status, TLoadStatus::Ok);
}

// The file handed over piece by piece holds the same bytes whatever the piece size (smaller than the
// header, than one line, or holding many), from built or loaded tables; no piece passes its size but to
// hold one whole line.
TEST(MergedPieces, TheSameBytesInPiecesOfAnySize) {
  TempDir dir;
  TInputState loaded(TeacherInput);
  ASSERT_NO_FATAL_FAILURE(LoadTeachers(dir, loaded));
  struct TCase {
    std::string Name;
    TColumnTable Table;
    Rows Ids;
    bool Students;
    std::string Expected;
  };
  std::vector<TCase> cases;
  {
    TCase many{"many_rows", TColumnTable(TeacherFields), {}, false, "uid_PROF;nom_PROF;prenom_PROF\r\n"};
    for (std::size_t r = 0; r < 150000; ++r) {
      // Rows far longer than the first ones, past the middle.
      const std::string last = r < 100000 ? "N" + std::to_string(r % 7) : std::string(40, 'L') + std::to_string(r);
      const std::string first = r % 5 == 0 ? "" : "P" + std::to_string(r);
      const std::string id = r % 3 == 0 ? "" : "id" + std::to_string(r);
      many.Table[1].Add(last);
      many.Table[2].Add(first);
      many.Ids.push_back({id});
      many.Expected += id + ";" + last + ";" + first + "\r\n";
    }
    cases.push_back(std::move(many));
  }
  cases.push_back({"a_line_longer_than_the_piece", MakeTable(TeacherFields, {{"a", "b"}, {std::string(3000, 'L'), "p"}}, Utf8Cp()),
                   {{"c"}, {}}, false,
                   "uid_PROF;nom_PROF;prenom_PROF\r\nc;a;b\r\n;" + std::string(3000, 'L') + ";p\r\n"});
  cases.push_back({"loaded", loaded.Columns, {{"x"}, {}, {"y"}}, false,
                   "uid_PROF;nom_PROF;prenom_PROF\r\nx;MOULIN;Cédric\r\n;;\r\ny;HÉBERT;Agnès\r\n"});
  cases.push_back({"students_empty", TColumnTable(StudentFields), {}, true, kStudentHeader + "\r\n"});
  // A value holding a line break (impossible after a load, possible in a table built otherwise) stays
  // in its line.
  cases.push_back({"line_breaks_in_values", MakeTable(StudentFields, {{"a\rb", "c\nd"}}, Utf8Cp()), {{"\r\n"}}, true,
                   kStudentHeader + "\r\n\r\n;a\rb;c\nd;;;;;;;;;;;;;;;;\r\n"});
  for (const TCase& c : cases) {
    TColumnTable ent;
    const TResultSlots slots = SlotsHolding(c.Ids.empty() ? Rows(c.Table.Rows()) : c.Ids, c.Students, ent, Utf8Cp());
    std::size_t longestLine = 0;
    for (std::size_t at = 0, end; (end = c.Expected.find("\r\n", at)) != std::string::npos; at = end + 2)
      longestLine = std::max(longestLine, end + 2 - at);
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{40}, std::size_t{4096}, TMergedPieces::kPieceSize}) {
      SCOPED_TRACE(c.Name + " in pieces of " + std::to_string(pieceSize));
      TMergedPieces pieces(c.Table, ent, slots, pieceSize);
      std::string all;
      std::size_t count = 0, largest = 0;
      for (std::string_view piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
        all.append(piece);
        ++count;
        largest = std::max(largest, piece.size());
      }
      EXPECT_TRUE(pieces.Next().empty());
      EXPECT_TRUE(BytesEqual(c.Expected, all));
      EXPECT_LE(largest, std::max(pieceSize, longestLine));
      if (pieceSize == 4096 && c.Expected.size() > 3 * 4096) EXPECT_GT(count, c.Expected.size() / 4096);
    }
  }
}

}  // namespace
}  // namespace jumelor::test
