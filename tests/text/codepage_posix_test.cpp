// The list lookup's comparison on Linux: each character by its Unicode simple case folding (checked
// against ICU itself), bytes that are not UTF-8 compared exactly, keys in small letters.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "os/os.h"
#include "support/testsupport.h"
#include "text/unicode_chars.h"
#include "text/codepage.h"

namespace jumelor {
namespace {

// For valid UTF-8 the key is each character's simple case folding, whatever mix of ASCII and other
// characters the text holds (the ASCII fast path and the general path must agree).
TEST(LookupKey, ValidUtf8KeyIsTheSimpleCaseFolding) {
  const std::vector<std::string> pieces = {"uid", "ELEVE", "Zoé", "ŒUVRE", "1234567", "_", "ẞ", "Σ", "😀", "K",
                                           "\u212A", "ǅ", "İ", "ﬀ", " ", ";"};
  std::mt19937 rng(99);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    std::size_t n = rng() % 6;
    for (std::size_t k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    std::string expected;
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
      UChar32 c;
      U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
      UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
      char buf[4];
      int32_t len = 0;
      U8_APPEND_UNSAFE(buf, len, f);
      expected.append(buf, static_cast<std::size_t>(len));
    }
    ASSERT_TRUE(test::BytesEqual(expected, test::Utf8Cp().LookupKey(text))) << text;
  }
}

TEST(SameText, UnicodeFoldingBeyondWindows1252) {
  const CodePage& cp = test::Utf8Cp();
  EXPECT_TRUE(cp.SameText("Łódź", "łÓDŹ"));
  EXPECT_TRUE(cp.SameText("ΣΟΦΙΑ", "σοφια"));
  EXPECT_TRUE(cp.SameText("\u212A", "k"));  // the Kelvin sign folds to k
  EXPECT_TRUE(cp.SameText("ſ", "S"));       // long s folds to s
  EXPECT_FALSE(cp.SameText("i", "İ"));      // no Turkish rule
  // Bytes that are not UTF-8 compare exactly.
  EXPECT_TRUE(cp.SameText("a\xE9", "A\xE9"));
  EXPECT_FALSE(cp.SameText("a\xE9", "a\xC9"));
  EXPECT_FALSE(cp.SameText("\xC3", "\xC3\xA9"));
  // µ folds to Greek mu, which Windows-1252 lacks: it still equals only itself there.
  EXPECT_TRUE(test::Cp1252().SameText("\xB5", "\xB5"));
  EXPECT_FALSE(test::Cp1252().SameText("\xB5", "M"));
}

TEST(LookupKey, AsciiKeysAreLowerCase) {
  for (const CodePage* cp : {&test::Utf8Cp(), &test::Cp1252()}) {
    EXPECT_EQ("uid_eleve;1234-@[z]", cp->LookupKey("uid_ELEVE;1234-@[Z]")) << cp->Name();
  }
  // Mixed texts: the ASCII letters come out as in a pure ASCII text.
  EXPECT_EQ("école", test::Utf8Cp().LookupKey("ÉCOLE"));
  EXPECT_EQ("\xE9" "cole", test::Cp1252().LookupKey("\xC9" "COLE"));
}

// The table of code-page characters holds every character of every code page offered, as ICU reads
// them: a code page added without its characters would escape the checks of the other systems.
TEST(UnicodeChars, TheTableCoversEveryCodePage) {
  std::set<char32_t> listed;
  for (const test::UnicodeChar& u : test::kCodePageChars) listed.insert(u.Char);
  for (int page : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 437, 850, 852, 866, 20866, 21866, 28591,
                   28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605}) {
    char32_t table[256];
    ASSERT_TRUE(os::SingleByteTable(page, table)) << page;
    for (int b = 0x80; b < 256; ++b)
      if (table[b] != 0xFFFD) EXPECT_TRUE(listed.count(table[b])) << "cp" << page << " byte " << b;
    EXPECT_NO_THROW(CodePage::Create("cp" + std::to_string(page))) << page;
  }
}

}  // namespace
}  // namespace jumelor
