// Loading one input: column location, row filling, failures that leave the input as it was, messages.
// Every case runs under a UTF-8 and a Windows-1252 code page, with the input file written in the code
// page itself and in UTF-8 with a byte-order mark.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "load/load.h"
#include "os/os.h"
#include "support/testsupport.h"
#include "text/charencstreams.h"
#include "text/fields.h"

namespace jumelor::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;  // one vector per column list, UTF-8

// Three configured fields, the last optional, and one result slot.
const TInputDef kInput{3, 4, " non trouvé dans le fichier essai.", "noms_champs_essai.txt"};

class LoadTest : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
  // Text of the code page from a UTF-8 literal.
  std::string Enc(std::string_view utf8) const { return Cp().FromUtf8(utf8); }

  // Field names as start-up leaves them: in the code page, folded and trimmed.
  void SetNames(TInputState& state, const std::vector<std::string>& names) const {
    state.FieldNames.Clear();
    for (const auto& n : names) state.FieldNames.Add(Enc(n));
    FoldTrimEntries(state.FieldNames);
  }

  // The input file, written either in the code page or as UTF-8 behind a byte-order mark.
  std::string WriteInput(std::string_view name, std::string_view utf8, bool utf8Bom) const {
    return dir.Write(name, utf8Bom ? std::string(Utf8Bom) + std::string(utf8) : Enc(utf8));
  }

  Rows Table(const TInputState& state) const {
    Rows out;
    for (int k = 1; k <= state.Columns.Lists(); ++k) {
      std::vector<std::string> list;
      for (std::size_t r = 0; r < state.Columns[k].Count(); ++r) list.push_back(Cp().ToUtf8(state.Columns[k][r]));
      out.push_back(list);
    }
    return out;
  }

  static std::vector<int> Index(const TInputState& state) {
    std::vector<int> out;
    for (int k = 1; k <= state.ColumnIndex.Fields(); ++k) out.push_back(state.ColumnIndex[k]);
    return out;
  }

  TempDir dir;
};

// ---- Complete loads ----

struct GoodCase {
  const char* name;
  std::vector<std::string> names;  // configured names, as written in the field-name file
  const char* text;                // the file, UTF-8
  std::vector<int> index;
  Rows columns;
};

const GoodCase kGoodCases[] = {
    {"header_in_order", {"A", "B", "C"}, "A;B;C\r\n1;2;3\r\n4;5;6\r\n", {0, 1, 2},
     {{"1", "4"}, {"2", "5"}, {"3", "6"}, {"", ""}}},
    {"header_any_case_and_padding", {"Nom", "Prénom", "Date"}, " nOM ;\tPRÉNOM\t;date  \n1;2;3\n", {0, 1, 2},
     {{"1"}, {"2"}, {"3"}, {""}}},
    {"field_names_any_case_and_padding", {"  nom\t", "prénom", " DATE "}, "NOM;PRÉNOM;Date\n1;2;3\n", {0, 1, 2},
     {{"1"}, {"2"}, {"3"}, {""}}},
    {"accented_capital_matches_small", {"élève", "âge", "ŒUVRE"}, "ÉLÈVE;ÂGE;œuvre\nZoé;12;Cœur\n", {0, 1, 2},
     {{"Zoé"}, {"12"}, {"Cœur"}, {""}}},
    {"out_of_order_names_get_their_own_column", {"A", "B", "C"}, "C;A;B\nc;a;b\n", {1, 2, 0},
     {{"a"}, {"b"}, {"c"}, {""}}},
    {"out_of_order_reversed", {"C", "B", "A"}, "A;B;C\na;b;c\n", {2, 1, 0}, {{"c"}, {"b"}, {"a"}, {""}}},
    {"repeated_name_takes_the_next_column", {"X", "X", "C"}, "X;C;X\nfirst;c;second\n", {0, 2, 1},
     {{"first"}, {"second"}, {"c"}, {""}}},
    {"extra_fields_ignored", {"A", "B", "C"}, "Z;A;Y;B;C;W\nz;a;y;b;c;w;more;more\n", {1, 3, 4},
     {{"a"}, {"b"}, {"c"}, {""}}},
    {"optional_last_field_missing", {"A", "B", "C"}, "A;B;C\n1;2\n1;2;\n1;2;3;\n", {0, 1, 2},
     {{"1", "1", "1"}, {"2", "2", "2"}, {"", "", "3"}, {"", "", ""}}},
    {"fields_trimmed_case_kept", {"A", "B", "C"}, "A;B;C\n  aBc \t;\t\x01x y\x1f; Z \n", {0, 1, 2},
     {{"aBc"}, {"x y"}, {"Z"}, {""}}},
    {"quotes_mean_nothing", {"A", "B", "C"}, "A;B;C\n\"x;y\";z\n", {0, 1, 2}, {{"\"x"}, {"y\""}, {"z"}, {""}}},
    {"header_only", {"A", "B", "C"}, "A;B;C", {0, 1, 2}, {{}, {}, {}, {}}},
    {"header_only_with_break", {"A", "B", "C"}, "A;B;C\r\n", {0, 1, 2}, {{}, {}, {}, {}}},
    {"lone_cr_and_lf_line_ends", {"A", "B", "C"}, "A;B;C\r1;2;3\n4;5;6\r\n7;8;9", {0, 1, 2},
     {{"1", "4", "7"}, {"2", "5", "8"}, {"3", "6", "9"}, {"", "", ""}}},
    {"empty_header_name_configured", {"A", "B", ""}, "A;B;\n1;2;3\n", {0, 1, 2}, {{"1"}, {"2"}, {"3"}, {""}}},
};

class LoadGoodTest : public LoadTest {};

TEST_P(LoadGoodTest, CasesFillTheTable) {
  for (const GoodCase& c : kGoodCases) {
    for (bool bom : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bom ? " (utf8 with mark)" : " (in the code page)"));
      // In one piece, and read in pieces of a few bytes each, as a big file is read a piece at a time.
      for (const std::size_t piece : {TTextReader::kPieceBytes, std::size_t{3}}) {
        SCOPED_TRACE(std::to_string(piece) + "-byte pieces");
        TInputState state(kInput);
        SetNames(state, c.names);
        state.FileName = WriteInput("input.csv", c.text, bom);
        TLoadResult r = LoadInput(state, Cp(), TLoadLimits{.PieceBytes = piece});
        ASSERT_EQ(r.Status, TLoadStatus::Ok) << LoadMessage(r, state, Cp());
        EXPECT_TRUE(state.Loaded);
        EXPECT_EQ(Index(state), c.index);
        EXPECT_EQ(Table(state), c.columns);
        EXPECT_EQ(state.Lines.Count(), c.columns[0].size() + 1);
        EXPECT_EQ(LoadMessage(r, state, Cp()), "");
      }
    }
  }
}

// Random files, cut in pieces of every size: the same lines, columns and first short line as in one
// piece, and the lines of whole-text assignment. Lines end at CR, LF or CR LF, hold blanks, empty and
// missing fields; the file may end with or without a break.
TEST_P(LoadGoodTest, PiecesGiveTheLoadOfOnePiece) {
  std::mt19937 rng(1303);
  const char* breaks[] = {"\r\n", "\n", "\r", "\n\r"};
  const char* values[] = {"a", " b ", "", "\t", "Zoé", "x y", " ", "long value of a field"};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string text = "A;B;C";
    const std::size_t lines = rng() % 12;
    for (std::size_t i = 0; i < lines; ++i) {
      text += breaks[rng() % 4];
      const std::size_t fields = 1 + rng() % (round % 5 == 0 ? 3 : 5);
      for (std::size_t f = 0; f < fields; ++f) text += std::string(f ? ";" : "") + values[rng() % 8];
    }
    if (rng() % 2) text += breaks[rng() % 4];

    TInputState whole(kInput);
    SetNames(whole, {"A", "B", "C"});
    whole.FileName = WriteInput("random.csv", text, false);
    const TLoadResult one = LoadInput(whole, Cp(), TLoadLimits{});
    TStringList cut;
    cut.SetText(Enc(text));
    if (one.Status == TLoadStatus::Ok) EXPECT_EQ(whole.Lines.Count(), cut.Count());
    // Pieces of a few bytes cut CR LF pairs, fields and characters in two.
    for (std::size_t parts = 1; parts <= 9; ++parts) {
      TInputState state(kInput);
      SetNames(state, {"A", "B", "C"});
      state.FileName = whole.FileName;
      const TLoadResult r = LoadInput(state, Cp(), TLoadLimits{.PieceBytes = parts});
      ASSERT_EQ(r.Status, one.Status) << parts << " pieces";
      EXPECT_EQ(r.Line, one.Line) << parts << " pieces";
      EXPECT_EQ(r.Field, one.Field) << parts << " pieces";
      EXPECT_EQ(r.FieldsOnLine, one.FieldsOnLine) << parts << " pieces";
      EXPECT_TRUE(state.Lines == whole.Lines) << parts << " pieces";
      EXPECT_EQ(Table(state), Table(whole)) << parts << " pieces";
    }
  }
}

// A file of a few megabytes read a megabyte at a time, the next piece read on a thread of its own while
// the last is cut: lines cut by the pieces' ends, CR LF pairs cut in two, a line longer than the room
// kept before each piece, and accents (8-bit text found late in an unmarked file is read again from its
// start) give the table and the line count of the file read in one piece.
TEST_P(LoadGoodTest, PiecesReadAheadGiveTheLoadOfOnePiece) {
  std::mt19937 rng(2024);
  for (const bool late8bit : {false, true}) {
    SCOPED_TRACE(late8bit ? "8-bit text found late" : "one kind throughout");
    std::string text = "A;B;C\r\n";
    for (int i = 0; text.size() < (std::size_t{3} << 20); ++i) {
      const std::size_t length = i == 5000 ? 200000 : rng() % 120;
      text += "  v" + std::to_string(i) + ";" + std::string(length, 'x') + ";Zoé" + (rng() % 3 ? "\r\n" : "\n");
    }
    const std::string bytes = late8bit ? Enc(text) + "x;\xE9;z\n" : std::string(Utf8Bom) + text;
    const std::string path = dir.Write("big.csv", bytes);
    TInputState whole(kInput), pieces(kInput);
    SetNames(whole, {"A", "B", "C"});
    SetNames(pieces, {"A", "B", "C"});
    whole.FileName = pieces.FileName = path;
    ASSERT_EQ(LoadInput(whole, Cp(), TLoadLimits{.PieceBytes = std::size_t{64} << 20}).Status, TLoadStatus::Ok);
    ASSERT_EQ(LoadInput(pieces, Cp(), TLoadLimits{.PieceBytes = std::size_t{1} << 20}).Status, TLoadStatus::Ok);
    EXPECT_EQ(pieces.Lines.Count(), whole.Lines.Count());
    EXPECT_TRUE(pieces.Columns == whole.Columns);
    // UTF-8 text with one byte that breaks it at its end is all 8-bit text: its "é" is two characters.
    EXPECT_EQ(Cp().ToUtf8(pieces.Columns[3][4999]), late8bit && Cp().IsUtf8() ? "ZoÃ©" : "Zoé");
  }
}

TEST_P(LoadGoodTest, AccentsNeedTheSameLetter) {
  TInputState state(kInput);
  SetNames(state, {"Prenom", "B", "C"});
  state.FileName = WriteInput("input.csv", "Prénom;B;C\nx;y;z\n", false);
  EXPECT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::MissingColumn);
}

// Rows whose kept fields start 255 bytes or more into them, or reach 64 KiB, before, after or between
// short ones, in one piece or many: every row keeps its own values, those cut before it included.
TEST_P(LoadGoodTest, RowsOfAnyLengthKeepTheirValues) {
  const std::string longValue(70000, 'x');
  const std::string half(40000, 'y');
  // Each kept field is followed by one byte: the second starts 254 or 255 bytes into its row.
  const std::string s253(253, 's'), s254(254, 't');
  struct Case {
    const char* name;
    std::vector<std::string> rows;  // "a;b;c" lines
  };
  const std::vector<Case> cases = {
      {"long row between short ones", {"1;2;3", longValue + ";b;c", " 4 ;5;"}},
      {"long row first", {"a;" + longValue + ";z", "1;2;3"}},
      {"fields reaching 64 KiB together", {"1;2;3", half + ";" + half + ";w", "7;;9"}},
      {"long last field, then an empty row", {"1;2;3", "a;b;" + longValue, ";;"}},
      {"a field 254 bytes into its row", {"1;2;3", s253 + ";b;c", "4;5;6"}},
      {"a field 255 bytes into its row", {"1;2;3", "4;5;6", s253 + " ;" + s254 + ";c", "7;;9"}},
      {"one width after the other", {"1;2;3", ";5;6", s254 + ";b;c", "7;8;9", longValue + ";b;c", "x;;z"}},
      {"past 255 bytes at the first row", {s254 + ";;" + s254, "1;2;3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "A;B;C\n";
    Rows want(4);
    for (const std::string& row : c.rows) {
      text += row + "\n";
      std::vector<std::string_view> fields;
      SplitFields(fields, row, ';');
      for (std::size_t k = 0; k < 3; ++k) want[k].push_back(std::string(Trim(fields[k])));
      want[3].push_back("");
    }
    for (const std::size_t piece : {TTextReader::kPieceBytes, std::size_t{4096}}) {
      TInputState state(kInput);
      SetNames(state, {"A", "B", "C"});
      state.FileName = WriteInput("long.csv", text, false);
      const TLoadResult r = LoadInput(state, Cp(), TLoadLimits{.PieceBytes = piece});
      ASSERT_EQ(r.Status, TLoadStatus::Ok) << LoadMessage(r, state, Cp());
      EXPECT_EQ(Table(state), want) << piece << "-byte pieces";
      EXPECT_EQ(state.Lines.Count(), c.rows.size() + 1);
    }
  }
}

TEST_P(LoadGoodTest, SecondLoadReplacesTheFirst) {
  TInputState state(kInput);
  SetNames(state, {"A", "B", "C"});
  state.FileName = WriteInput("one.csv", "A;B;C\n1;2;3\n4;5;6\n7;8;9\n", false);
  ASSERT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::Ok);
  state.FileName = WriteInput("two.csv", "C;B;A\nc;b;a\n", false);
  ASSERT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::Ok);
  EXPECT_EQ(Table(state), (Rows{{"a"}, {"b"}, {"c"}, {""}}));
  EXPECT_EQ(state.Lines.Count(), 2u);
  EXPECT_EQ(Index(state), (std::vector<int>{2, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(CodePages, LoadGoodTest, ::testing::ValuesIn(kCodePages), CpName);

// ---- Failed loads: the input keeps everything but its flag ----

struct BadCase {
  const char* name;
  std::vector<std::string> names;
  const char* text;  // nullptr: no such file
  TLoadStatus status;
  int field;
  std::size_t line;
  std::size_t fieldsOnLine;
  bool flagDrops;
};

const BadCase kBadCases[] = {
    {"no_such_file", {"A", "B", "C"}, nullptr, TLoadStatus::Unreadable, 0, 0, 0, true},
    {"empty_file", {"A", "B", "C"}, "", TLoadStatus::NoLine, 0, 0, 0, true},
    {"short_data_line", {"A", "B", "C"}, "A;B;C\n1;2;3\n4\n5;6;7\n", TLoadStatus::ShortLine, 2, 3, 1, true},
    {"short_line_out_of_order", {"C", "A", "B"}, "A;B;C\n1;2;3\n4;5\n", TLoadStatus::ShortLine, 1, 3, 2, true},
    {"two_final_breaks", {"A", "B", "C"}, "A;B;C\n1;2;3\n\n", TLoadStatus::ShortLine, 2, 3, 1, true},
    {"inner_empty_line", {"A", "B", "C"}, "A;B;C\r\n\r\n1;2;3\r\n", TLoadStatus::ShortLine, 2, 2, 1, true},
    {"field_names_too_short", {"A", "B"}, "A;B;C\n1;2;3\n", TLoadStatus::FieldNamesTooShort, 3, 0, 0, true},
    {"no_field_names", {}, "A;B;C\n1;2;3\n", TLoadStatus::FieldNamesTooShort, 1, 0, 0, true},
    {"missing_column", {"A", "B", "D"}, "A;B;C\n1;2;3\n", TLoadStatus::MissingColumn, 3, 0, 0, false},
    {"name_twice_header_once", {"A", "A", "C"}, "A;B;C\n1;2;3\n", TLoadStatus::MissingColumn, 2, 0, 0, false},
    {"missing_before_short_list", {"Z", "B"}, "A;B;C\n1;2;3\n", TLoadStatus::MissingColumn, 1, 0, 0, false},
    {"empty_name_without_empty_column", {"A", "B", ""}, "A;B;C\n1;2;3\n", TLoadStatus::MissingColumn, 3, 0, 0,
     false},
};

class LoadBadTest : public LoadTest {};

TEST_P(LoadBadTest, CasesKeepThePreviousLoad) {
  for (const BadCase& c : kBadCases) {
    for (bool bom : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bom ? " (utf8 with mark)" : " (in the code page)"));
      // A first, complete load with different content in every part of the state.
      TInputState state(kInput);
      SetNames(state, {"A", "B", "C"});
      state.FileName = WriteInput("before.csv", "C;B;A\nc;b;a\nf;e;d\n", bom);
      ASSERT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::Ok);
      const TLoadedLines lines = state.Lines;
      const TColumnIndex index = state.ColumnIndex;
      const Rows table = Table(state);

      SetNames(state, c.names);
      state.FileName = c.text ? WriteInput("after.csv", c.text, bom && *c.text) : dir.File("absent.csv");
      // Pieces of a byte or two: every failure is found and told as in one piece.
      TLoadResult r = LoadInput(state, Cp(), TLoadLimits{.PieceBytes = bom ? 1u : 2u});
      EXPECT_EQ(r.Status, c.status);
      EXPECT_EQ(r.Field, c.field);
      EXPECT_EQ(r.Line, c.line);
      if (c.status == TLoadStatus::ShortLine) EXPECT_EQ(r.FieldsOnLine, c.fieldsOnLine);
      EXPECT_EQ(r.EndsProgram(),
                c.status == TLoadStatus::MissingColumn || c.status == TLoadStatus::FieldNamesTooShort);
      EXPECT_EQ(state.Loaded, !c.flagDrops);
      EXPECT_TRUE(state.Lines == lines);
      EXPECT_TRUE(state.ColumnIndex == index);
      EXPECT_EQ(Table(state), table);
      EXPECT_NE(LoadMessage(r, state, Cp()), "");
    }
  }
}

// Past the floor, a file whose text and tables would outgrow three times its size is refused before its
// lines are cut, and the previous load stays; longer lines of the same count, or a file under the
// floor, load.
TEST_P(LoadBadTest, ABigFileOfVeryShortLinesIsRefused) {
  const TLoadLimits limits{1000, 3};
  const auto file = [](std::size_t lines, const std::string& line) {
    std::string text = "A;B;C\n";
    for (std::size_t i = 0; i < lines; ++i) text += line + "\n";
    return text;
  };
  TInputState state(kInput);
  SetNames(state, {"A", "B", "C"});
  state.FileName = WriteInput("before.csv", "C;B;A\nc;b;a\n", false);
  ASSERT_EQ(LoadInput(state, Cp(), limits).Status, TLoadStatus::Ok);
  const TLoadedLines lines = state.Lines;
  const Rows table = Table(state);

  // 1001 lines in 3006 bytes: the text, 1001 lines of 4 bytes and three columns of 1001 fields of 2
  // bytes would take 13 016 bytes.
  state.FileName = WriteInput("short.csv", file(1000, ";;"), false);
  const TLoadResult r = LoadInput(state, Cp(), limits);
  EXPECT_EQ(r.Status, TLoadStatus::TooManyLines);
  EXPECT_EQ(r.Lines, 1001u);
  EXPECT_EQ(r.Bytes, 3006u);
  EXPECT_EQ(r.Need, 3006u + 1001u * (4 + 3 * 2));
  EXPECT_FALSE(r.EndsProgram());
  EXPECT_FALSE(state.Loaded);
  EXPECT_TRUE(state.Lines == lines);
  EXPECT_EQ(Table(state), table);
  EXPECT_EQ(LoadMessage(r, state, Cp()),
            "Impossible de charger " + Cp().ForMessage(state.FileName) +
                " : ce fichier de 1 Mo compte 1001 lignes, bien trop courtes ; le charger demanderait environ 1 Mo "
                "de mémoire, plus de 3 fois sa taille.");

  // The file is refused for its lines whatever else is wrong with it: a short line near its top, or a
  // header without the configured names, read in pieces of any size.
  for (const std::size_t piece : {TTextReader::kPieceBytes, std::size_t{7}}) {
    state.FileName = WriteInput("short_and_bad.csv", "A;B;C\nx\n" + file(1000, ";;").substr(6), false);
    EXPECT_EQ(LoadInput(state, Cp(), TLoadLimits{1000, 3, piece}).Status, TLoadStatus::TooManyLines) << piece;
    state.FileName = WriteInput("no_names.csv", "X;Y;Z\n" + file(1000, ";;").substr(6), false);
    EXPECT_EQ(LoadInput(state, Cp(), TLoadLimits{1000, 3, piece}).Status, TLoadStatus::TooManyLines) << piece;
  }
  EXPECT_TRUE(state.Lines == lines);
  EXPECT_EQ(Table(state), table);

  state.FileName = WriteInput("long.csv", file(1000, "1;2;" + std::string(14, '3')), false);
  EXPECT_EQ(LoadInput(state, Cp(), limits).Status, TLoadStatus::Ok);
  EXPECT_EQ(state.Columns.Rows(), 1000u);
  state.FileName = WriteInput("small.csv", file(160, "1;2;3"), false);
  EXPECT_EQ(LoadInput(state, Cp(), limits).Status, TLoadStatus::Ok);
  EXPECT_EQ(state.Columns.Rows(), 160u);
}

TEST_P(LoadBadTest, EmptyFileNameIsUnreadable) {
  TInputState state(kInput);
  SetNames(state, {"A", "B", "C"});
  TLoadResult r = LoadInput(state, Cp());
  EXPECT_EQ(r.Status, TLoadStatus::Unreadable);
  EXPECT_EQ(LoadMessage(r, state, Cp()), "Impossible de charger ");
  EXPECT_FALSE(state.Loaded);
}

TEST_P(LoadBadTest, FolderIsUnreadable) {
  TInputState state(kInput);
  SetNames(state, {"A", "B", "C"});
  state.FileName = dir.Path().string();
  EXPECT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::Unreadable);
}

TEST_P(LoadBadTest, MarkOnlyFileHoldsNoLine) {
  TInputState state(kInput);
  SetNames(state, {"A", "B", "C"});
  state.FileName = dir.Write("mark.csv", Utf8Bom);
  EXPECT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::NoLine);
}

INSTANTIATE_TEST_SUITE_P(CodePages, LoadBadTest, ::testing::ValuesIn(kCodePages), CpName);

// ---- Messages: exact French sentences, data text shown as UTF-8 ----

class LoadMessageTest : public LoadTest {};

TEST_P(LoadMessageTest, Sentences) {
  TInputState state(StudentInput);
  SetNames(state, {"Nom", "Prénom", "Né le"});
  // A name in the code page where names are the locale's bytes; UTF-8 where they always are.
  state.FileName = os::FileNamesAreUtf8() ? "/données/élèves.txt" : Enc("/données/élèves.txt");
  struct {
    const char* name;
    TLoadResult result;
    const char* expected;
  } cases[] = {
      {"ok", {TLoadStatus::Ok, 0, 0, 0}, ""},
      {"unreadable", {TLoadStatus::Unreadable, 0, 0, 0}, "Impossible de charger /données/élèves.txt"},
      {"no_line", {TLoadStatus::NoLine, 0, 0, 0},
       "Impossible de charger /données/élèves.txt : le fichier ne contient aucune ligne, pas même la ligne des "
       "noms de champs."},
      {"short_line", {TLoadStatus::ShortLine, 2, 7, 1},
       "Impossible de charger /données/élèves.txt : à la ligne 7, le champ PRéNOM manque (la ligne compte 1 "
       "champ)."},
      {"short_line_plural", {TLoadStatus::ShortLine, 3, 12, 2},
       "Impossible de charger /données/élèves.txt : à la ligne 12, le champ Né LE manque (la ligne compte 2 "
       "champs)."},
      {"field_names_too_short", {TLoadStatus::FieldNamesTooShort, 4, 0, 0},
       "Le fichier noms_champs_pronote.txt ne donne que 3 noms de champs (un par ligne) ; il en faut 13 pour "
       "charger /données/élèves.txt. Complétez-le. L'application va se terminer."},
      {"missing_column", {TLoadStatus::MissingColumn, 2, 0, 0},
       "Champ PRéNOM non trouvé dans le fichier pronote. Si ce champ a changé de nom, modifiez le fichier "
       "noms_champs_pronote.txt en conséquence. L'application va se terminer."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadMessage(c.result, state, Cp()), c.expected);
  }
  state.FieldNames.Clear();
  EXPECT_EQ(LoadMessage({TLoadStatus::FieldNamesTooShort, 1, 0, 0}, state, Cp()),
            "Le fichier noms_champs_pronote.txt ne donne aucun nom de champ (un par ligne) ; il en faut 13 pour "
            "charger /données/élèves.txt. Complétez-le. L'application va se terminer.");
}

INSTANTIATE_TEST_SUITE_P(CodePages, LoadMessageTest, ::testing::ValuesIn(kCodePages), CpName);

// ---- The three inputs ----

struct InputCase {
  const char* name;
  const TInputDef* def;
  int n;
  int m;
  const char* missingMessage;  // for configured field 1, named "F1"
};

const InputCase kInputs[] = {
    {"ent", &EntInput, 8, 9,
     "Champ F1 non trouvé dans le fichier des identifiants. Si ce champ a changé de nom, modifiez le fichier "
     "noms_champs_ent.txt en conséquence. L'application va se terminer."},
    {"students", &StudentInput, 13, 13,
     "Champ F1 non trouvé dans le fichier pronote. Si ce champ a changé de nom, modifiez le fichier "
     "noms_champs_pronote.txt en conséquence. L'application va se terminer."},
    {"teachers", &TeacherInput, 2, 2,
     "Champ F1 non trouvé dans le fichier pronote prof. Si ce champ a changé de nom, modifiez le fichier "
     "noms_champs_pronote_profs.txt en conséquence. L'application va se terminer."},
};

class InputsTest : public LoadTest {};

// Each table holds its configured fields (the ENT's ninth, its birth date, when named); what the merges
// find for the exports is kept apart from the table.
TEST_P(InputsTest, EachInputFillsItsTable) {
  for (const InputCase& in : kInputs) {
    SCOPED_TRACE(in.name);
    TInputState state(*in.def);
    EXPECT_EQ(state.Columns.Lists(), in.m);
    EXPECT_EQ(state.ColumnIndex.Fields(), in.n);
    std::vector<std::string> names;
    std::string header = "Extra";
    std::string full = "x";
    std::string shortOfLast = "x";
    for (int k = 1; k <= in.n; ++k) {
      names.push_back("F" + std::to_string(k));
      header += ";f" + std::to_string(k);
      full += ";v" + std::to_string(k);
      if (k < in.n) shortOfLast += ";v" + std::to_string(k);
    }
    SetNames(state, names);
    // Names the field-name file holds beyond N are never used.
    state.FieldNames.Add("NOT IN THE HEADER");
    state.FileName = WriteInput("input.txt", header + "\n" + full + "\n" + shortOfLast + "\n", false);
    ASSERT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::Ok);
    Rows t = Table(state);
    ASSERT_EQ(t.size(), static_cast<std::size_t>(in.m));
    for (int k = 1; k <= in.n; ++k) {
      const std::string v = "v" + std::to_string(k);
      EXPECT_EQ(t[static_cast<std::size_t>(k - 1)], (std::vector<std::string>{v, k == in.n ? "" : v})) << k;
    }

    state.FileName = WriteInput("other.txt", "nothing;here\n", false);
    TLoadResult r = LoadInput(state, Cp());
    EXPECT_EQ(r.Status, TLoadStatus::MissingColumn);
    EXPECT_EQ(LoadMessage(r, state, Cp()), in.missingMessage);
  }
}

// The ENT's ninth name, its accounts' birth date: read into list 9 when the header holds it, and
// otherwise left empty without a word, the other columns as without it.
TEST_P(InputsTest, EntBirthDateIsReadWhenNamedAndFound) {
  const struct {
    const char* name;
    std::vector<std::string> extraNames;  // lines of the field-name file after the eighth
    const char* header;                   // of the columns after the eight named F1..F8
    const char* line1;
    const char* line2;
    std::vector<std::string> want;  // list 9
  } cases[] = {
      {"named and found", {"Naissance"}, ";naissance;autre", ";01/02/2011;x", ";2011-02-03", {"01/02/2011", "2011-02-03"}},
      {"line short of it", {"NAISSANCE"}, ";autre;naissance", ";x;  05/06/2010 ", ";x", {"05/06/2010", ""}},
      {"no ninth line", {}, ";naissance", ";01/02/2011", ";2011-02-03", {"", ""}},
      {"not in the header", {"Naissance"}, ";autre", ";01/02/2011", ";2011-02-03", {"", ""}},
      {"empty ninth line", {""}, ";", ";01/02/2011", ";2011-02-03", {"", ""}},
      // The eight take their columns first: a ninth name equal to one of theirs takes the next of its name.
      {"name of another", {"F2"}, ";f2", ";w", ";z", {"w", "z"}},
      {"further lines unused", {"Naissance", "Autre"}, ";naissance;autre", ";d;a", ";e;b", {"d", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInputState state(EntInput);
    std::vector<std::string> names;
    std::string header, line1 = "", line2 = "";
    for (int k = 1; k <= 8; ++k) {
      names.push_back("F" + std::to_string(k));
      header += (k > 1 ? ";f" : "f") + std::to_string(k);
      line1 += (k > 1 ? ";v" : "v") + std::to_string(k);
      line2 += (k > 1 ? ";v" : "v") + std::to_string(k);
    }
    names.insert(names.end(), c.extraNames.begin(), c.extraNames.end());
    SetNames(state, names);
    state.FileName = WriteInput("ent.csv", header + c.header + "\n" + line1 + c.line1 + "\n" + line2 + c.line2 + "\n", false);
    ASSERT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::Ok);
    const Rows t = Table(state);
    ASSERT_EQ(t.size(), 9u);
    for (int k = 1; k <= 8; ++k) {
      const std::string v = "v" + std::to_string(k);
      EXPECT_EQ(t[static_cast<std::size_t>(k - 1)], (std::vector<std::string>{v, v})) << k;
      EXPECT_EQ(state.ColumnIndex[k], k - 1);
    }
    EXPECT_EQ(t[8], c.want);
  }
}

TEST_P(InputsTest, TeacherEmptyLineIsARowWhenTheLastNameLeads) {
  TInputState state(TeacherInput);
  SetNames(state, {"Nom", "Prénom"});
  state.FileName = WriteInput("profs.txt", "NOM;PRÉNOM\nDurand;Anne\n\nMartin;Léo\n\n", false);
  ASSERT_EQ(LoadInput(state, Cp()).Status, TLoadStatus::Ok);
  EXPECT_EQ(Table(state), (Rows{{"Durand", "", "Martin", ""}, {"Anne", "", "Léo", ""}}));

  state.FileName = WriteInput("profs2.txt", "PRÉNOM;NOM\nAnne;Durand\n\n", false);
  TLoadResult r = LoadInput(state, Cp());
  EXPECT_EQ(r.Status, TLoadStatus::ShortLine);
  EXPECT_EQ(r.Line, 3u);
  EXPECT_EQ(r.Field, 1);
}

INSTANTIATE_TEST_SUITE_P(CodePages, InputsTest, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
