// Code pages: names, the conversion of UTF-8 into the system's code page, the guess of an unmarked
// text's encoding, conversion between named encodings, and case-insensitive comparison with its key.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/os.h"
#include "support/testsupport.h"
#include "text/unicode_chars.h"
#include "text/codepage.h"

namespace jumelor {
namespace {

// FromCodeset does not fail on a codeset it has no page for: the empty string, plain ASCII and
// EUC-JP come back as utf8, where CodePage::Create throws on an empty or unknown name. The result
// is compared by its normalised Name(), so "iso88591" and "ISO-8859-1" both have to give cp28591.
TEST(CodePage, LocaleCodesetsGiveTheirCodePage) {
  struct Case {
    const char* codeset;
    const char* name;
  } cases[] = {
      {"UTF-8", "utf8"},          {"utf8", "utf8"},           {"ANSI_X3.4-1968", "utf8"},
      {"", "utf8"},               {"CP1252", "cp1252"},       {"WINDOWS-1252", "cp1252"},
      {"ISO-8859-15", "cp28605"}, {"ISO-8859-1", "cp28591"},  {"iso88591", "cp28591"},
      {"KOI8-R", "cp20866"},      {"CP1250", "cp1250"},       {"EUC-JP", "utf8"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, CodePage::FromCodeset(c.codeset)->Name()) << c.codeset;
}

// Create takes names in either case and several spellings of one page, and Name() gives back the
// single normal form: "utf8", or "cp" with the number, so ISO-8859-15 becomes cp28605. A name it
// cannot resolve, the empty one included, must end in std::invalid_argument and not in a fallback
// page.
TEST(CodePage, CreateByName) {
  EXPECT_EQ("utf8", CodePage::Create("UTF-8")->Name());
  EXPECT_EQ("utf8", CodePage::Create("cp65001")->Name());
  EXPECT_EQ("cp1252", CodePage::Create("CP1252")->Name());
  EXPECT_EQ("cp28605", CodePage::Create("ISO-8859-15")->Name());
  EXPECT_TRUE(CodePage::Create("utf8")->IsUtf8());
  EXPECT_FALSE(CodePage::Create("cp1252")->IsUtf8());
  EXPECT_THROW(CodePage::Create("cp99999"), std::invalid_argument);
  EXPECT_THROW(CodePage::Create("klingon"), std::invalid_argument);
  EXPECT_THROW(CodePage::Create(""), std::invalid_argument);
  // The strict ISO-8859-1 keeps C1 controls in 80..9F; the label "ISO-8859-1" reads them as Windows-1252.
  EXPECT_EQ(U'\u0080', CodePage::Create("cp28591")->Sbcs()->ToUnicode[0x80]);
  EXPECT_EQ(U'€', CodePage::Create("ISO-8859-1")->Sbcs()->ToUnicode[0x80]);
}

TEST(CodePage, EveryKnownCodePageIsAsciiBasedAndRoundTrips) {
  // The same list of numbers stands in codepage_posix_test.cpp; a new code page has to be added to
  // both.
  for (int number : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 437, 850, 852, 866, 20866, 21866,
                     28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605}) {
    std::string name = "cp" + std::to_string(number);
    SCOPED_TRACE(name);
    auto cp = CodePage::Create(name);
    ASSERT_EQ(name, cp->Name());
    const SingleByteTable& t = *cp->Sbcs();
    // The lower half must be the identity in each page, so that ASCII text has the same bytes
    // whichever page is in use.
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(static_cast<char32_t>(b), t.ToUnicode[b]);
    for (int b = 0; b < 256; ++b) {
      if (t.ToUnicode[b] == 0xFFFD) continue;  // undefined: "?" on the way back
      // The count-and-character constructor keeps byte 0 as a text of length one; built from a C
      // string it would be empty.
      std::string one(1, static_cast<char>(b));
      // This also shows that no two defined bytes share a character: if they did, at most one of
      // them could come back as itself.
      EXPECT_TRUE(test::BytesEqual(one, cp->FromUtf8(cp->ToUtf8(one)))) << b;
    }
  }
  // Twenty digits exceed even an unsigned 64-bit number (the largest is 18446744073709551615). The
  // overflow must still surface as std::invalid_argument; a std::out_of_range from number parsing
  // would fail here.
  EXPECT_THROW(CodePage::Create("cp99999999999999999999"), std::invalid_argument);
}

TEST(CodePage, Windows1252TableHoldsEveryByte) {
  const SingleByteTable& t = *test::Cp1252().Sbcs();
  EXPECT_EQ(U'€', t.ToUnicode[0x80]);
  EXPECT_EQ(U'’', t.ToUnicode[0x92]);
  EXPECT_EQ(U'œ', t.ToUnicode[0x9C]);
  EXPECT_EQ(U'Œ', t.ToUnicode[0x8C]);
  EXPECT_EQ(U'Ÿ', t.ToUnicode[0x9F]);
  EXPECT_EQ(U'\u00A0', t.ToUnicode[0xA0]);
  // The five bytes Windows-1252 leaves undefined read as the C1 controls of the same number.
  for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) EXPECT_EQ(static_cast<char32_t>(b), t.ToUnicode[b]);
  // Every byte goes to a character and back to itself.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(b, t.Encode(t.ToUnicode[b])) << b;
}

// UTF-8 into the code page: what becomes "?" and what survives.
struct ToCpCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A text with a NUL needs the constructor with a length, as in nul_passes. A hex escape followed
  // by a letter from a to f, or by a digit, needs a split literal: "\xF3" "d?" written as one
  // would read the d as part of the escape.
  std::string utf8;
  std::string inUtf8;    // expected with UTF-8 as the code page
  std::string inCp1252;  // expected with Windows-1252
};

class Utf8ToSystemCodePageTest : public ::testing::TestWithParam<ToCpCase> {};

// For each page the result is compared with the expected bytes, then the in-place conversion with
// the copying one. In Windows-1252 é shrinks from two bytes to one, so the in-place form has to
// shorten its string as well as overwrite it.
TEST_P(Utf8ToSystemCodePageTest, ConvertsWithoutLookAlikes) {
  const ToCpCase& c = GetParam();
  EXPECT_TRUE(test::BytesEqual(c.inUtf8, Utf8ToSystemCodePage(c.utf8, test::Utf8Cp()))) << "utf8";
  EXPECT_TRUE(test::BytesEqual(c.inCp1252, Utf8ToSystemCodePage(c.utf8, test::Cp1252()))) << "cp1252";
  for (const CodePage* cp : {&test::Utf8Cp(), &test::Cp1252()}) {
    // A fresh copy for each page, since the conversion overwrites it.
    std::string inPlace = c.utf8;
    cp->FromUtf8InPlace(inPlace);
    EXPECT_TRUE(test::BytesEqual(cp->FromUtf8(c.utf8), inPlace)) << cp->Name();
  }
}

// The cases fix how many "?" malformed input gives. A lead byte up to F7 takes along the
// continuation bytes that follow it, up to the length it announces, and the group gives one "?":
// E0 80 AF gives one, and so does the cut E2 82. The byte that breaks a sequence is not swallowed,
// so C3 followed by "a" gives "?a". Stray continuation bytes and bytes from F8 up give one "?"
// each, so F8 88 gives two.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToSystemCodePageTest,
    ::testing::Values(
        ToCpCase{"empty", "", "", ""},
        ToCpCase{"ascii", "uid;NOM;prenom", "uid;NOM;prenom", "uid;NOM;prenom"},
        ToCpCase{"french_letters", "éèêëàâçùûüôîïÿÉÈÀÇ", "éèêëàâçùûüôîïÿÉÈÀÇ",
                 "\xE9\xE8\xEA\xEB\xE0\xE2\xE7\xF9\xFB\xFC\xF4\xEE\xEF\xFF\xC9\xC8\xC0\xC7"},
        ToCpCase{"cp1252_oe_ligature_euro_quote", "œŒ€’…«»", "œŒ€’…«»", "\x9C\x8C\x80\x92\x85\xAB\xBB"},
        ToCpCase{"l_stroke_no_look_alike", "Łódź", "Łódź", "?\xF3" "d?"},
        ToCpCase{"cr_lf_pass", "a\r\nb\rc\n", "a\r\nb\rc\n", "a\r\nb\rc\n"},
        ToCpCase{"nul_passes", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
        ToCpCase{"c1_control_round_trip", "\xC2\x81", "\xC2\x81", "\x81"},
        ToCpCase{"replacement_char", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "?"},
        ToCpCase{"emoji", "a😀b", "a😀b", "a?b"},
        ToCpCase{"max_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "?"},
        ToCpCase{"stray_continuation", "a\x80" "b", "a?b", "a?b"},
        ToCpCase{"two_stray_continuations", "\x80\xBF", "??", "??"},
        ToCpCase{"lead_without_continuation", "\xC3" "a", "?a", "?a"},
        ToCpCase{"cut_by_end", "a\xE2\x82", "a?", "a?"},
        ToCpCase{"cut_by_lead", "\xE2\x82\xC3\xA9", "?é", "?\xE9"},
        ToCpCase{"overlong_two_bytes", "\xC0\xAF" "x", "?x", "?x"},
        ToCpCase{"overlong_nul", "\xC0\x80", "?", "?"},
        ToCpCase{"overlong_three_bytes", "\xE0\x80\xAF", "?", "?"},
        ToCpCase{"overlong_four_bytes", "\xF0\x80\x80\xAF", "?", "?"},
        ToCpCase{"encoded_surrogate", "\xED\xA0\x80", "?", "?"},
        ToCpCase{"surrogates_encoded_separately", "\xED\xA0\xBD\xED\xB8\x80", "??", "??"},
        ToCpCase{"u_fffe", "\xEF\xBF\xBE", "?", "?"},
        ToCpCase{"u_ffff", "a\xEF\xBF\xBF" "b", "a?b", "a?b"},
        ToCpCase{"above_10ffff", "\xF4\x90\x80\x80", "?", "?"},
        ToCpCase{"f7_lead", "\xF7\xBF\xBF\xBF", "?", "?"},
        ToCpCase{"f8_lead", "\xF8\x88", "??", "??"},
        ToCpCase{"ff_byte", "\xFF" "a", "?a", "?a"}),
    [](const ::testing::TestParamInfo<ToCpCase>& info) { return std::string(info.param.name); });

// The guess looks only at whether lead bytes are followed by enough continuation bytes, so it is
// looser than the conversion: C0 80 counts as utf8 here, although converting it gives "?". One
// byte out of place rejects the whole text, which is then given the system's page, or the label
// ISO-8859-1 where the system is UTF-8. Plain ASCII is utf8 on both, and an empty text gives an
// empty name.
TEST(GuessTextEncoding, UnmarkedBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* onUtf8;
    const char* onCp1252;
  } cases[] = {
      {"empty", "", "", ""},
      {"ascii", "abc\r\n", "utf8", "utf8"},
      {"utf8_letters", "Zoé œ €", "utf8", "utf8"},
      {"overlong_not_rejected", "\xC0\x80", "utf8", "utf8"},
      {"surrogate_not_rejected", "\xED\xA0\x80", "utf8", "utf8"},
      {"f4_90_complete", "\xF4\x90\x80\x80", "utf8", "utf8"},
      {"cp1252_e_acute", "Zo\xE9 a", "ISO-8859-1", "cp1252"},
      {"stray_continuation", "\x80", "ISO-8859-1", "cp1252"},
      {"f8_lead", "\xF8\x80\x80\x80\x80", "ISO-8859-1", "cp1252"},
      {"cut_at_end", "ab\xC3", "ISO-8859-1", "cp1252"},
      {"missing_continuation", "\xE2\x82" "a", "ISO-8859-1", "cp1252"},
      {"utf8_then_one_bad_byte", "é\xE9", "ISO-8859-1", "cp1252"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.onUtf8, GuessTextEncoding(c.bytes, test::Utf8Cp()));
    EXPECT_EQ(c.onCp1252, GuessTextEncoding(c.bytes, test::Cp1252()));
  }
}

// Text passes through unchanged when either name is unknown or empty, or when both mean the same
// encoding; in that case even a malformed byte such as E9 in UTF-8 survives and does not become
// "?". "ansi" stands for the page passed as sys, so E9 becomes é on Windows-1252 and stays as it
// is on a UTF-8 system. Between two single-byte pages the character counts, not the byte: 80 in
// cp1252 is €, which is A4 in ISO-8859-15.
TEST(ConvertTextEncoding, NamedConversions) {
  struct Case {
    const char* name;
    std::string text;
    const char* from;
    const char* to;
    const CodePage* sys;
    std::string out;
  } cases[] = {
      {"iso_8859_1_label_reads_windows_1252", "\x9C\x8C\x80\x92\xE9", "ISO-8859-1", "utf8", &test::Utf8Cp(), "œŒ€’é"},
      {"windows_1252_holes_are_c1_controls", "\x81\x8D\x8F\x90\x9D", "ISO-8859-1", "utf8", &test::Utf8Cp(),
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"utf8_to_iso_8859_1_label", "œ€é", "utf8", "ISO-8859-1", &test::Utf8Cp(), "\x9C\x80\xE9"},
      {"cp1252_to_utf8", "\xE9\x80", "cp1252", "utf8", &test::Cp1252(), "é€"},
      {"utf8_to_cp1252", "é€ł", "utf8", "cp1252", &test::Cp1252(), "\xE9\x80?"},
      {"ansi_is_the_system_page", "\xE9", "ansi", "utf8", &test::Cp1252(), "é"},
      {"ansi_on_utf8_system_is_utf8", "x\xE9", "ANSI", "utf8", &test::Utf8Cp(), "x\xE9"},
      {"names_equal_after_normalising", "x\xE9", "UTF-8", "utf8", &test::Utf8Cp(), "x\xE9"},
      {"unknown_name_unchanged", "x\xE9", "klingon", "utf8", &test::Utf8Cp(), "x\xE9"},
      {"empty_name_unchanged", "x\xE9", "", "utf8", &test::Utf8Cp(), "x\xE9"},
      {"empty_text", "", "cp1252", "utf8", &test::Cp1252(), ""},
      {"iso_8859_15", "\xA4\xBD", "ISO-8859-15", "utf8", &test::Utf8Cp(), "€œ"},
      {"cp1252_to_iso_8859_15", "\x80\x9C", "cp1252", "iso-8859-15", &test::Utf8Cp(), "\xA4\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test::BytesEqual(c.out, ConvertTextEncoding(c.text, c.from, c.to, *c.sys)));
  }
}

// Texts (UTF-8 source) that probe case folding: pairs that must be equal and pairs that must not.
struct SamePair {
  const char* name;
  std::string a;
  std::string b;
  // Expected both of SameText and of the equality of the two keys, in UTF-8 and in Windows-1252
  // alike.
  bool same;
  // The system's own comparison (Windows) where it differs from Unicode case folding.
  std::optional<bool> sameBySystem = std::nullopt;
};

// Each pair is also run in Windows-1252, so it should use only characters that page has. The pairs
// "@" with "`" and "[" with "{" lie 0x20 apart, just as "A" and "a" do; they catch a folding that
// sets that bit without first checking for a letter.
const SamePair kPairs[] = {
    {"ascii_case", "Nom", "NOM", true},
    {"e_acute_case", "é", "É", true},
    {"e_is_not_e_acute", "e", "é", false},
    {"oe_ligature_case", "œuvre", "ŒUVRE", true},
    {"y_diaeresis_case", "ÿ", "Ÿ", true},
    {"s_caron_case", "š", "Š", true},
    {"sharp_s_is_not_ss", "ß", "SS", false, true},
    {"digits", "1234", "1234", true},
    {"digit_differs", "1234", "1235", false},
    {"signs_differ", "a-b", "a_b", false},
    {"nbsp_is_not_space", "a\u00A0b", "a b", false},
    {"length_counts", "abc", "ab", false},
    {"empty", "", "", true},
    {"euro_sign", "€", "€", true},
    {"at_and_backquote", "@", "`", false},
    {"brackets_not_letters", "[", "{", false},
};

class SameTextTest : public ::testing::TestWithParam<SamePair> {};

TEST_P(SameTextTest, EqualUnderFoldingExactlyWhenKeysAreEqual) {
  // A copy, because the next line may replace the expected result.
  SamePair p = GetParam();
  // The optional is tested for holding a value, not for being true, so a stored false would count
  // too. For sharp_s_is_not_ss, same turns from false to true where the system's own comparison is
  // in use.
  if (os::HasSystemComparison() && p.sameBySystem) p.same = *p.sameBySystem;
  {
    const CodePage& cp = test::Utf8Cp();
    EXPECT_EQ(p.same, cp.SameText(p.a, p.b)) << "utf8";
    EXPECT_EQ(p.same, cp.LookupKey(p.a) == cp.LookupKey(p.b)) << "utf8";
  }
  {
    const CodePage& cp = test::Cp1252();
    // The Windows-1252 page takes its own bytes and not UTF-8: É has to arrive as the single byte
    // C9.
    std::string a = test::Win1252(p.a), b = test::Win1252(p.b);
    EXPECT_EQ(p.same, cp.SameText(a, b)) << "cp1252";
    EXPECT_EQ(p.same, cp.LookupKey(a) == cp.LookupKey(b)) << "cp1252";
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameTextTest, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<SamePair>& info) { return std::string(info.param.name); });

// The defining property on many texts at once: SameText(a, b) exactly when the keys are equal,
// including invalid bytes, lone lead bytes and texts whose ASCII fast path applies.
TEST(LookupKey, EqualKeysExactlyForEqualTexts) {
  // Pieces may join into new characters: C3 followed by 80 is À in UTF-8, and C3 followed by A0 is
  // à, which must then fold alike. In Windows-1252 the same bytes are read one at a time.
  std::vector<std::string> pieces = {"a", "A", "z", "Z", "é", "É", "e", "E", "œ", "Œ", "ß", "ẞ", "K", "\u212A",
                                     "\xC3", "\xE9", "\xC9", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xEF\xBF\xBE",
                                     "1", "_", "@", "`", "\xB5", "µ", "Μ", "μ", " ", "\xA0", std::string(1, '\0')};
  // The fixed seed and the plain remainder give the same texts with every standard library; the
  // results of std::uniform_int_distribution may differ between them.
  std::mt19937 rng(1234);
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) {
    std::string t;
    // Zero to three pieces: texts this short often coincide or differ only in case, so equal pairs
    // really occur.
    std::size_t n = rng() % 4;
    for (std::size_t k = 0; k < n; ++k) t += pieces[rng() % pieces.size()];
    texts.push_back(t);
  }
  for (const CodePage* cp : {&test::Utf8Cp(), &test::Cp1252()}) {
    std::vector<std::string> keys;
    // Keys are made once per text, because the loops below compare 360,000 ordered pairs for each
    // page. Those include each text with itself and each pair in both orders, so SameText must be
    // reflexive and symmetric too.
    for (const auto& t : texts) keys.push_back(cp->LookupKey(t));
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = 0; j < texts.size(); ++j)
        ASSERT_EQ(cp->SameText(texts[i], texts[j]), keys[i] == keys[j])
            << cp->Name() << ": \"" << texts[i] << "\" / \"" << texts[j] << "\"";
  }
}

// The system's folding and decomposition (ICU on Linux, the system's own tables on Windows) against
// Unicode's, for every character of the code pages offered: the comparison of the Linux lookup and the
// review list's near misses rest on them.
TEST(UnicodeChars, FoldCaseAndDecomposeFollowUnicode) {
  // The expected values come from the test table, whose completeness TheTableCoversEveryCodePage
  // checks in codepage_posix_test.cpp. Folding gives exactly one character, while a decomposition
  // may be several and is compared as a string.
  for (const test::UnicodeChar& u : test::kCodePageChars) {
    // The casts make a failure print numbers, which std::hex then shows in the usual U+ form.
    EXPECT_EQ(static_cast<std::uint32_t>(u.Folded), static_cast<std::uint32_t>(os::FoldCase(u.Char)))
        << "U+" << std::hex << static_cast<std::uint32_t>(u.Char);
    EXPECT_TRUE(std::u32string(u.Decomposed) == os::Decompose(u.Char))
        << "U+" << std::hex << static_cast<std::uint32_t>(u.Char);
  }
}

}  // namespace
}  // namespace jumelor
