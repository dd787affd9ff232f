// Folding, trimming, splitting a line into fields, and the two list helpers built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"
#include "text/fields.h"
#include "text/stringlist.h"

namespace jumelor {
namespace {

using Fields = std::vector<std::string>;

// Copies the entries in order, so one comparison with an expected Fields checks count, order and
// content together.
Fields Entries(const TStringList& list) {
  Fields out;
  for (std::size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

TEST(Fold, OnlyAsciiSmallLettersChange) {
  // The backtick (0x60) and the brace (0x7B) sit just outside a to z (0x61 to 0x7A), so a bound
  // that is off by one would change them. Accents must keep their bytes in UTF-8 as in
  // Windows-1252.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"ascii_letters", "Nom prenom", "NOM PRENOM"},
      {"range_edges", "`az{", "`AZ{"},
      {"utf8_accent_kept", "prénom", "PRéNOM"},
      {"cp1252_accent_kept", test::Win1252("élève œuf"), test::Win1252("éLèVE œUF")},
      {"control_and_high_bytes", std::string("a\0b\x7F\xE0\xFF", 6), std::string("A\0B\x7F\xE0\xFF", 6)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test::BytesEqual(c.out, Fold(c.in)));
    std::string inPlace = c.in;
    FoldInPlace(inPlace);
    EXPECT_TRUE(test::BytesEqual(c.out, inPlace));
    // The expected text is its own fold, so the two must compare equal although only the input
    // still has small letters.
    EXPECT_TRUE(FoldedEqual(c.in, c.out));
  }
  // In UTF-8 é is C3 A9 and É is C3 89: neither byte is an ASCII letter, so they stay different.
  // The second pair checks that a common prefix is not enough.
  EXPECT_FALSE(FoldedEqual("prénom", "PRÉNOM"));
  EXPECT_FALSE(FoldedEqual("ab", "abc"));
}

TEST(Trim, RemovesBytesUpToSpaceAtBothEndsOnly) {
  // Bytes from 0x80 up are negative where char is signed, so a signed comparison with the space
  // would wrongly trim them. In nul_and_controls the length 7 takes in the literal's own
  // terminator, so the input ends with a space and two NULs. Literals are cut before "a" because a
  // hex escape would swallow it as another digit.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"spaces", "  a b  ", "a b"},
      {"tab_cr_lf", "\t\r\na\r\n\t", "a"},
      {"nul_and_controls", std::string("\0\x01\x1F" "a\x20\0", 7), "a"},
      {"del_stays", "\x7F" "a\x7F", "\x7F" "a\x7F"},
      {"nbsp_stays", "\xA0" "a\xA0", "\xA0" "a\xA0"},
      {"high_bytes_stay", "\xFF\x80", "\xFF\x80"},
      {"only_blanks", " \t\r\n ", ""},
      {"empty", "", ""},
      {"inner_blanks_stay", "a \t b", "a \t b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test::BytesEqual(c.out, Trim(c.in)));
  }
}

struct SplitCase {
  // Also becomes the test's name suffix, so it must be unique and hold only ASCII letters, digits
  // and underscores.
  const char* name;
  std::string line;
  Fields fields;
};

class SplitFieldsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTest, GivesThePiecesBetweenDelimiters) {
  const SplitCase& c = GetParam();
  TStringList list;
  // Would show up in the result if SplitFields appended instead of replacing.
  list.Add("left over from an earlier line");
  SplitFields(list, c.line, ';');
  EXPECT_EQ(c.fields, Entries(list));

  std::vector<std::string_view> views{"stale"};
  SplitFields(views, c.line, ';');
  EXPECT_EQ(c.fields, Fields(views.begin(), views.end()));
}

// A line with n delimiters gives n + 1 fields: the empty line gives one empty field, "a;b;" gives
// three.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitFieldsTest,
    ::testing::Values(SplitCase{"three_fields", "a;b;c", {"a", "b", "c"}},
                      SplitCase{"empty_middle", "a;;c", {"a", "", "c"}},
                      SplitCase{"empty_line", "", {""}},
                      SplitCase{"only_delimiter", ";", {"", ""}},
                      SplitCase{"trailing_delimiter", "a;b;", {"a", "b", ""}},
                      SplitCase{"leading_delimiter", ";a", {"", "a"}},
                      SplitCase{"quotes_are_plain_bytes", "\"x;y\";z", {"\"x", "y\"", "z"}},
                      SplitCase{"blanks_stay", " a ; b ", {" a ", " b "}},
                      SplitCase{"nul_and_tab_inside", std::string("a\0b\t;c", 6), {std::string("a\0b\t", 4), "c"}},
                      SplitCase{"accents_untouched", "Zoé;Œuvre", {"Zoé", "Œuvre"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitFields, AListReusedForTheNextLineHoldsOnlyThatLine) {
  TStringList list;
  SplitFields(list, "a;b;c;d", ';');
  SplitFields(list, "x;y", ';');
  EXPECT_EQ((Fields{"x", "y"}), Entries(list));
}

TEST(SplitFields, ALineTakenFromTheListItselfIsSplitWhole) {
  TStringList list;
  list.Add("u;v;w");
  // The line is an entry of the list being refilled, so clearing the list before reading the line
  // would lose it.
  SplitFields(list, list[0], ';');
  EXPECT_EQ((Fields{"u", "v", "w"}), Entries(list));
}

TEST(SplitFields, OtherDelimiters) {
  TStringList list;
  SplitFields(list, "a,b;c", ',');
  EXPECT_EQ((Fields{"a", "b;c"}), Entries(list));
}

TEST(TrimEntries, TrimsEveryEntryInPlace) {
  TStringList list;
  // The entry holding only a carriage return becomes empty but is not removed, so later entries
  // keep their index.
  SplitFields(list, " a ; b \t;\r;x\xA0", ';');
  TrimEntries(list);
  EXPECT_EQ((Fields{"a", "b", "", "x\xA0"}), Entries(list));

  TStringList empty;
  TrimEntries(empty);
  EXPECT_EQ(0u, empty.Count());
}

TEST(FoldTrimEntries, FoldsThenTrimsEveryEntry) {
  TStringList list;
  for (const char* s : {" Nom ", "prénom", "\tDATE_naissance\r", "", "  "}) list.Add(s);
  FoldTrimEntries(list);
  EXPECT_EQ((Fields{"NOM", "PRéNOM", "DATE_NAISSANCE", "", ""}), Entries(list));

  TStringList cp1252;
  // Here é is the single byte 0xE9, which must survive both the fold and the trim.
  cp1252.Add(test::Win1252(" prénom\t"));
  FoldTrimEntries(cp1252);
  EXPECT_TRUE(test::BytesEqual(test::Win1252("PRéNOM"), cp1252[0]));

  TStringList empty;
  FoldTrimEntries(empty);
  EXPECT_EQ(0u, empty.Count());
}

}  // namespace
}  // namespace jumelor
