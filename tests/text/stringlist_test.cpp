// The list of texts: entry operations, whole-text assignment, lookup, and its file operations.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"
#include "text/fields.h"
#include "text/fileio.h"
#include "text/stringlist.h"

namespace jumelor {
namespace {

using Lines = std::vector<std::string>;

// Copies every entry into a string of its own, so the result stays valid after the list is
// changed, cleared or destroyed, and can be compared with a plain vector in one step.
Lines Entries(const TStringList& list) {
  Lines out;
  for (std::size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

struct TextCase {
  const char* name;
  std::string text;
  Lines lines;
};

class SetTextTest : public ::testing::TestWithParam<TextCase> {};

// The entry added first shows that SetText replaces the list's contents. Were it to append, each
// case would come out with "previous" in front of its lines.
TEST_P(SetTextTest, CutsTheTextIntoLines) {
  const TextCase& c = GetParam();
  TStringList list;
  list.Add("previous");
  list.SetText(c.text);
  EXPECT_EQ(c.lines, Entries(list));
}

// A CR LF pair is one break, a lone CR or LF is one too, and a break at the very end opens no
// further entry: "a\r\n\r\nb" would give "a", "" and "b", while "\r\n" alone gives one empty
// entry. The text with a NUL needs its length, 8 bytes, since a plain literal would stop at the
// NUL. The literal holding \x0C is split because the "b" after it would otherwise be read as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetTextTest,
    ::testing::Values(TextCase{"crlf_final_break", "a\r\nb\r\n", {"a", "b"}},
                      TextCase{"crlf_no_final_break", "a\r\nb", {"a", "b"}},
                      TextCase{"lone_cr", "a\rb", {"a", "b"}},
                      TextCase{"lone_lf", "a\nb\n", {"a", "b"}},
                      TextCase{"lf_cr_is_two_breaks", "a\n\rb", {"a", "", "b"}},
                      TextCase{"crlf_alone", "\r\n", {""}},
                      TextCase{"two_breaks_give_empty_line", "a\n\nb", {"a", "", "b"}},
                      TextCase{"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}},
                      TextCase{"empty_text", "", {}},
                      TextCase{"no_break", "abc", {"abc"}},
                      TextCase{"break_at_start", "\nabc", {"", "abc"}},
                      TextCase{"tab_semicolon_nul_stay", std::string("a\t;\0b\r\nc", 8),
                               {std::string("a\t;\0b", 5), "c"}},
                      TextCase{"other_controls_stay", "a\x0B\x0C" "b\x85\n", {"a\x0B\x0C" "b\x85"}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TStringList, EntryOperations) {
  TStringList list;
  EXPECT_TRUE(list.Empty());
  list.Add("a");
  list.Add("");
  list.Add("c");
  ASSERT_EQ(3u, list.Count());
  list.Put(1, "b");
  EXPECT_EQ((Lines{"a", "b", "c"}), Entries(list));
  list.Delete(0);
  EXPECT_EQ((Lines{"b", "c"}), Entries(list));
  list.Clear();
  EXPECT_EQ(0u, list.Count());
}

// Valid positions run from 0 to Count() - 1, so 1 is already outside a list of one entry, and 0 is
// outside an empty list. Reading, replacing and deleting raise the same error type.
TEST(TStringList, OutOfRangeRaisesTheListIndexError) {
  TStringList list;
  list.Add("only");
  EXPECT_THROW(list.Get(1), EListError);
  EXPECT_THROW(list.Put(1, "x"), EListError);
  EXPECT_THROW(list.Delete(1), EListError);
  TStringList empty;
  EXPECT_THROW(empty.Get(0), EListError);
  // The error carries the position asked for and the list's size at that moment, here 5 and 1, and
  // its message must contain the position.
  try {
    list.Get(5);
  } catch (const EListError& e) {
    EXPECT_EQ(5, e.Index);
    EXPECT_EQ(1u, e.Count);
    EXPECT_NE(std::string(e.what()).find("5"), std::string::npos);
  }
}

TEST(TStringList, ManyCopiedEntriesStayIntactAcrossBlocks) {
  // Copies go into append-only blocks; earlier entries must survive the opening of new blocks.
  TStringList list;
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    // The lengths cycle through 0 to 36 added letters, so entries reach the end of a block at
    // varying places. Together they come to about 600,000 bytes.
    std::string s = "entrée " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x');
    list.Add(s);
    expected.push_back(s);
  }
  // One entry far longer than those before it, which must be held whole and leave the earlier ones
  // untouched.
  list.Add(std::string(200000, 'y'));
  expected.emplace_back(200000, 'y');
  EXPECT_EQ(expected, Entries(list));
}

TEST(TStringList, SharedEntriesOutliveTheirSource) {
  TStringList columns;
  TStringList copy;
  {
    TStringList lines;
    lines.SetText(std::string("a1;b1\r\na2;b2\r\n"));
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
      // The fields are views into lines[i], which is what AddPart asks for: the part has to lie
      // inside the entry named by its position. The vector is filled anew for each line, so
      // fields[1] is "b1" and then "b2".
      SplitFields(fields, lines[i], ';');
      columns.AddPart(lines, i, fields[1]);
    }
    columns.AddFrom(lines, 0);
    copy = columns;
    // The source first lets go of its text and then takes another, and is destroyed at the end of
    // the block. Entries that were only views into it would be left dangling, so the columns must
    // keep the text alive themselves.
    lines.Clear();
    lines.SetText(std::string("overwritten"));
  }
  EXPECT_EQ((Lines{"b1", "b2", "a1;b1"}), Entries(columns));
  EXPECT_EQ(columns, copy);
  // A copy may share text with its original, but a change to one must not show in the other.
  copy.Put(0, "changed");
  EXPECT_EQ("b1", columns[0]);
}

// The order matters: the taker keeps the source's text for "abc", gives that hold away in the
// move, then takes "def" from the same source. If it still believed it held the text, "def" would
// dangle once the source is reset.
TEST(TStringList, AMovedFromListKeepsWhatItTakesAgain) {
  auto source = std::make_unique<TStringList>();
  source->SetText(std::string("abc\r\ndef"));
  TStringList taker;
  taker.AddFrom(*source, 0);
  TStringList moved = std::move(taker);
  EXPECT_EQ(0u, taker.Count());
  taker.AddFrom(*source, 1);  // must keep the source's text again, having given it away
  source.reset();
  EXPECT_EQ((Lines{"def"}), Entries(taker));
  EXPECT_EQ((Lines{"abc"}), Entries(moved));
}

// The check is on where the view points, not on what it says. lines[1] lies in the same text as
// lines[0] but is still refused as a part of it. A bad position is another error, EListError, even
// with a view that would be valid elsewhere.
TEST(TStringList, PartsMustLieInsideTheirEntry) {
  TStringList lines;
  lines.SetText(std::string("abc\r\ndef"));
  TStringList other;
  std::string outside = "zzz";
  EXPECT_THROW(other.AddPart(lines, 0, outside), std::invalid_argument);
  EXPECT_THROW(other.AddPart(lines, 0, lines[1]), std::invalid_argument);
  EXPECT_THROW(other.AddPart(lines, 2, lines[1]), EListError);
  EXPECT_THROW(lines.Narrow(0, lines[1]), std::invalid_argument);
  lines.Narrow(0, lines[0].substr(1, 1));
  EXPECT_EQ("b", lines[0]);
}

// Entries of every length the list must hold: empty, short, and around the length at which a text no
// longer fits an entry's own word and is held aside.
std::string TextOfLength(std::size_t n, std::uint32_t seed) {
  std::string s(n, 'a');
  // Marks one letter in every 97 so that texts of equal length differ by seed: length 3 with seed
  // 3 gives "daa". The result holds only small letters, so it can be placed inside lines and
  // fields without adding a break or a separator.
  for (std::size_t i = 0; i < n; i += 97) s[i] = static_cast<char>('a' + (seed + i) % 26);
  return s;
}

// Random sequences of every operation, checked after each step against a plain vector of strings.
TEST(TStringList, BehavesAsAPlainListOfTextsWhateverTheirLengths) {
  const std::size_t lengths[] = {0, 0, 1, 7, 300, 65534, 65535, 65536, 200000};
  // Entries taken from a list of lines and from a column of fields, both offsets into one text as the
  // loads leave them, and from a list of words.
  TStringList lineSource;
  lineSource.SetText(TextOfLength(65535, 1) + "\r\nshort\r\n\r\n" + TextOfLength(70000, 2) + ";" + TextOfLength(3, 3));
  const auto fieldText = std::make_shared<const TText>(std::string("id1; b2 ;;x\r\n\t;") + TextOfLength(70000, 4) + "\r\nz");
  TStringList fieldSource;
  TOffsets offsets;
  for (const std::uint32_t at : {0u, 5u, kNoOffset, kNoOffset, 10u, kNoOffset, 15u, 70017u}) offsets.push_back(at);
  fieldSource.Adopt(fieldText, TEntryRule::Field, offsets, offsets.size());
  ASSERT_EQ((Lines{"id1", "b2", "", "", "x", "", TextOfLength(70000, 4), "z"}), Entries(fieldSource));
  TStringList wordSource;
  for (const std::string& e : Entries(fieldSource)) wordSource.Add(e);
  // Columns by their row as the loads leave them: rows of kept fields, each field followed by ";", told
  // by 1 byte from their row's start and by 2 (a field 301 bytes in).
  const auto rowText = std::make_shared<const TText>("id1;b2;" + TextOfLength(300, 5) + ";z;q;");
  TStringList rowStarts;
  TOffsets starts;
  for (const std::uint32_t at : {0u, 0u, 7u, 310u}) starts.push_back(at);  // the header's first
  rowStarts.Adopt(rowText, TEntryRule::Line, starts, starts.size());
  TStringList shortSource, wideSource;
  TShortDeltas shortDeltas;
  for (const std::uint8_t d : {std::uint8_t{4}, kNoShortDelta, std::uint8_t{0}}) shortDeltas.push_back(d);
  shortSource.AdoptFieldsOfLines(rowStarts, shortDeltas, 3);
  TDeltas wideDeltas;
  for (const std::uint16_t d : {std::uint16_t{0}, std::uint16_t{301}, kNoDelta}) wideDeltas.push_back(d);
  wideSource.AdoptFieldsOfLines(rowStarts, wideDeltas, 3);
  ASSERT_EQ((Lines{"b2", "", "q"}), Entries(shortSource));
  ASSERT_EQ((Lines{"id1", "z", ""}), Entries(wideSource));
  const TStringList* sources[] = {&lineSource, &fieldSource, &wordSource, &shortSource, &wideSource};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    TStringList list;
    Lines model;
    // Some start as a loaded column, which changes its form at the first change.
    if (seed % 3 == 0) {
      list = seed % 2 == 0 ? shortSource : wideSource;
      model = Entries(list);
    }
    // Lists that start with nothing but empty entries, as result columns do.
    for (std::size_t i = pick(4) * 3; i > 0; --i) {
      list.AddShared({}, nullptr);
      model.emplace_back();
    }
    for (int step = 0; step < 60; ++step) {
      const std::string text = TextOfLength(lengths[pick(std::size(lengths))], seed + static_cast<std::uint32_t>(step));
      const TStringList& source = *sources[pick(std::size(sources))];
      const Lines sourceLines = Entries(source);
      const std::size_t from = pick(source.Count());
      switch (pick(model.empty() ? 3 : 8)) {
        case 0: list.Add(text); model.push_back(text); break;
        case 1: list.AddFrom(source, from); model.push_back(sourceLines[from]); break;
        case 2: {
          const std::string_view whole = source[from];
          const std::size_t at = pick(whole.size() + 1);
          list.AddPart(source, from, whole.substr(at, pick(whole.size() - at + 1)));
          model.emplace_back(whole.substr(at, list[list.Count() - 1].size()));
          break;
        }
        case 3: { const std::size_t i = pick(model.size()); list.Put(i, text); model[i] = text; break; }
        case 4: { const std::size_t i = pick(model.size()); list.PutFrom(i, source, from); model[i] = sourceLines[from]; break; }
        case 5: {
          const std::size_t i = pick(model.size());
          const std::string_view whole = list[i];
          const std::size_t at = pick(whole.size() + 1), n = pick(whole.size() - at + 1);
          list.Narrow(i, whole.substr(at, n));
          model[i] = model[i].substr(at, n);
          break;
        }
        case 6: { const std::size_t i = pick(model.size()); list.Delete(i); model.erase(model.begin() + static_cast<std::ptrdiff_t>(i)); break; }
        default: {
          TStringList copy = list;
          list = std::move(copy);
          break;
        }
      }
      ASSERT_EQ(model, Entries(list)) << "step " << step;
    }
    const TEntries entries = list.Entries();
    ASSERT_EQ(model.size(), entries.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(model[i], entries[i]);
      EXPECT_EQ(model[i].empty(), entries.IsEmpty(i)) << i;
    }
    TStringList copy = list;
    EXPECT_EQ(copy, list);
    std::string joined;
    for (const std::string& e : model) joined += e + "\r\n";
    EXPECT_TRUE(test::BytesEqual(joined, list.Text()));
  }
}

TEST(TStringList, AListOfEmptyEntriesBehavesAsAnyOther) {
  TStringList blank;
  for (int i = 0; i < 5; ++i) blank.Add("");
  EXPECT_EQ(5u, blank.Count());
  EXPECT_EQ("", blank[4]);
  EXPECT_THROW(blank.Get(5), EListError);
  // The lookup gives the first of several equal entries, position 0 here, and -1 when there is
  // none.
  EXPECT_EQ(0, blank.IndexOf("", test::Utf8Cp()));
  EXPECT_EQ(-1, blank.IndexOf("x", test::Utf8Cp()));
  TStringList same;
  // Five breaks make five empty entries. Equality goes by the texts, not by whether they were
  // added singly or cut from one text.
  same.SetText(std::string("\r\n\r\n\r\n\r\n\r\n"));
  EXPECT_EQ(same, blank);
  blank.Delete(0);
  // After the deletion four entries are left, and the first text put among them must leave its
  // neighbours empty.
  blank.Put(1, "x");
  EXPECT_EQ((Lines{"", "x", "", ""}), Entries(blank));
  EXPECT_FALSE(same == blank);
}

// The lookup under both code pages: small letters equal capitals, accents still count.
struct LookupCase {
  const char* name;
  Lines entries;  // UTF-8 source text, converted to the code page under test
  std::string wanted;
  int utf8;    // expected position with UTF-8 as the code page
  int cp1252;  // expected position with Windows-1252
};

class IndexOfTest : public ::testing::TestWithParam<LookupCase> {};

// The same names are looked up twice, in UTF-8 and converted to Windows-1252, each time with the
// matching code page. A letter such as "É" takes two bytes in the first and one in the second, so
// both ways of folding are exercised.
TEST_P(IndexOfTest, FindsTheFirstEntryEqualIgnoringCase) {
  const LookupCase& c = GetParam();
  {
    TStringList list;
    for (const auto& e : c.entries) list.Add(e);
    EXPECT_EQ(c.utf8, list.IndexOf(c.wanted, test::Utf8Cp())) << "utf8";
  }
  {
    TStringList list;
    for (const auto& e : c.entries) list.Add(test::Win1252(e));
    EXPECT_EQ(c.cp1252, list.IndexOf(test::Win1252(c.wanted), test::Cp1252())) << "cp1252";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, IndexOfTest,
    ::testing::Values(LookupCase{"first_equal_entry", {"Nom", "NOM"}, "NOM", 0, 0},
                      LookupCase{"accented_capital", {"NOM", "PRÉNOM"}, "PRéNOM", 1, 1},
                      LookupCase{"accent_still_counts", {"PRÉNOM"}, "PRENOM", -1, -1},
                      LookupCase{"e_is_not_e_acute", {"e"}, "é", -1, -1},
                      LookupCase{"oe_ligature", {"x", "Œuvre"}, "œUVRE", 1, 1},
                      LookupCase{"y_diaeresis", {"Ÿ"}, "ÿ", 0, 0},
                      LookupCase{"empty_text_finds_empty_entry", {"a", "", ""}, "", 1, 1},
                      LookupCase{"empty_text_without_empty_entry", {"a"}, "", -1, -1},
                      LookupCase{"empty_list", {}, "a", -1, -1},
                      LookupCase{"length_counts", {"NOMS", "NO"}, "nom", -1, -1},
                      LookupCase{"digits_and_signs", {"uid_ELEVE", "CAS_RESP1"}, "Cas_Resp1", 1, 1}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(TStringList, LookupComparesUndecodableBytesExactly) {
  TStringList list;
  list.Add("a\xE9z");  // not UTF-8
  // Under UTF-8 the byte E9 before a "z" starts no valid character, so it has no small or capital
  // form and equals only itself. The letters around it still fold, which is why the next lookup
  // succeeds.
  EXPECT_EQ(-1, list.IndexOf("A\xC9Z", test::Utf8Cp()));
  EXPECT_EQ(0, list.IndexOf("A\xE9Z", test::Utf8Cp()));
  EXPECT_EQ(0, list.IndexOf("A\xC9Z", test::Cp1252()));  // É and é in Windows-1252
}

TEST(TStringList, LoadFromFileKeepsTheBytes) {
  test::TempDir dir;
  // The byte order mark stays in the first entry and E9 is not converted. Of the two final breaks
  // the first ends "pr\xE9nom" and the second ends an empty entry.
  const std::string bytes = "\xEF\xBB\xBFnom\r\npr\xE9nom\n\n";
  TStringList list;
  list.LoadFromFile(dir.Write("noms.txt", bytes));
  EXPECT_EQ((Lines{"\xEF\xBB\xBFnom", "pr\xE9nom", ""}), Entries(list));
}

TEST(TStringList, LoadFromAMissingFileFailsNamingItAndKeepsTheList) {
  test::TempDir dir;
  TStringList list;
  // A load that fails must leave the earlier contents in place, so the file has to be read before
  // the list is changed.
  list.Add("kept");
  const std::string path = dir.File("absent.txt");
  try {
    list.LoadFromFile(path);
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_EQ(path, e.Path);
    EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
  }
  EXPECT_EQ((Lines{"kept"}), Entries(list));
}

// Every entry is followed by CR LF, the last included, so an empty list gives an empty file and
// two empty entries give four bytes. The file and Text() must hold the same bytes, with neither
// NUL nor undecodable bytes altered.
TEST(TStringList, SaveToFileWritesEveryEntryWithCrLf) {
  struct Case {
    const char* name;
    Lines entries;
    std::string bytes;
  } cases[] = {
      {"two_entries", {"x", "y"}, "x\r\ny\r\n"},
      {"no_entry", {}, ""},
      {"empty_entries", {"", ""}, "\r\n\r\n"},
      {"bytes_unchanged", {"pr\xE9nom;\xC3\xA9", std::string("a\0b", 3)}, std::string("pr\xE9nom;\xC3\xA9\r\na\0b\r\n", 16)},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list;
    for (const auto& e : c.entries) list.Add(e);
    std::string path = dir.File(std::string(c.name) + ".csv");
    list.SaveToFile(path);
    EXPECT_TRUE(test::BytesEqual(c.bytes, test::ReadBytes(path)));
    EXPECT_TRUE(test::BytesEqual(c.bytes, list.Text()));
  }
}

// A big list goes to the file in pieces; entries of every length, some longer than a piece, land whole
// and in order.
TEST(TStringList, SaveToFileOfABigListIsExact) {
  TStringList list;
  Lines model;
  for (std::uint32_t i = 0; i < 40000; ++i) model.push_back(TextOfLength(i % 91, i));
  // Among entries of 0 to 90 bytes stands one of 3 MiB. The last is one byte short of 1 MiB, so
  // that its CR LF straddles that size: 1,048,575 bytes of text, 1,048,577 with the break.
  model[100] = TextOfLength(3 << 20, 5);
  model.push_back(TextOfLength((1 << 20) - 1, 6));
  std::string expected;
  for (const std::string& e : model) {
    list.Add(e);
    expected += e + "\r\n";
  }
  test::TempDir dir;
  const std::string path = dir.File("fusion.csv");
  list.SaveToFile(path);
  EXPECT_TRUE(test::BytesEqual(expected, test::ReadBytes(path)));
  EXPECT_TRUE(test::BytesEqual(expected, list.Text()));
}

}  // namespace
}  // namespace jumelor
