// The code page and the list lookup's comparison on Windows: the active ANSI code page, conversions
// without look-alikes, and lookup keys that equal each other exactly when CompareStringA says equal.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "os/os.h"
#include "support/testsupport.h"
#include "text/codepage.h"

namespace jumelor {
namespace {

bool Utf8System() { return GetACP() == CP_UTF8; }

// The comparison the lookup must follow, asked of the system directly.
bool SystemSays(std::string_view a, std::string_view b) {
  if (!Utf8System())
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.empty() ? "" : a.data(), static_cast<int>(a.size()),
                          b.empty() ? "" : b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
  // On a UTF-8 system the texts are UTF-8, which CompareStringA would read in the locale's 8-bit page.
  const auto wide = [](std::string_view s) {
    std::wstring w(s.size() + 1, L'\0');
    w.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()))));
    return w;
  };
  const std::wstring wa = wide(a), wb = wide(b);
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                        static_cast<int>(wb.size())) == CSTR_EQUAL;
}

TEST(SystemCodePage, IsTheActiveAnsiCodePage) {
  const UINT acp = GetACP();
  EXPECT_EQ(os::SystemCodeset(), acp == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(acp));
  EXPECT_EQ(SystemCodePage().Name(), acp == CP_UTF8 ? std::string("utf8") : "cp" + std::to_string(acp));
  EXPECT_TRUE(os::HasSystemComparison());
}

// Every character of the Basic Multilingual Plane becomes the byte WideCharToMultiByte gives it without
// best fit: a character the code page lacks is "?", never a look-alike ("ł" is not "l" in Windows-1252).
TEST(SystemCodePage, ConvertsAsWideCharToMultiByteWithoutBestFit) {
  if (Utf8System()) GTEST_SKIP() << "a UTF-8 system keeps UTF-8";
  const CodePage& cp = SystemCodePage();
  int differences = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const wchar_t unit = static_cast<wchar_t>(c);
    char expected[8];
    BOOL lacking = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &unit, 1, expected, sizeof expected, nullptr, &lacking);
    ASSERT_EQ(n, 1) << "U+" << std::hex << static_cast<unsigned>(c);
    char utf8[4];
    std::size_t len;
    if (c < 0x80) utf8[0] = static_cast<char>(c), len = 1;
    else if (c < 0x800) utf8[0] = static_cast<char>(0xC0 | (c >> 6)), utf8[1] = static_cast<char>(0x80 | (c & 0x3F)), len = 2;
    else utf8[0] = static_cast<char>(0xE0 | (c >> 12)), utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
         utf8[2] = static_cast<char>(0x80 | (c & 0x3F)), len = 3;
    // U+FFFE and U+FFFF are no characters: "?" by the conversion's own rule.
    const std::string want = c >= 0xFFFE ? std::string("?") : std::string(expected, 1);
    const std::string got = cp.FromUtf8(std::string_view(utf8, len));
    if (got != want && ++differences <= 10)
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": " << test::BytesEqual(want, got).message();
  }
  EXPECT_EQ(differences, 0);
}

// The documented difference with Linux: Windows compares "ß" and "ss" as equal.
TEST(SystemComparison, SharpSEqualsDoubleS) {
  const CodePage& cp = SystemCodePage();
  if (cp.FromUtf8("ß") == "?") GTEST_SKIP() << "no ß in " << cp.Name();
  EXPECT_TRUE(cp.SameText(cp.FromUtf8("Straße"), "STRASSE"));
  EXPECT_TRUE(cp.SameText(cp.FromUtf8("élève"), cp.FromUtf8("ÉLÈVE")));
  EXPECT_FALSE(cp.SameText("eleve", cp.FromUtf8("élève")));
}

// On texts built to be nearly equal (letter case, accents, ß and ss, æ and ae, œ and oe, soft hyphens,
// hyphens, apostrophes, control bytes), SameText is CompareStringA, and two keys are equal exactly when
// CompareStringA finds the texts equal: the merge's index of identifiers, built on the keys, then
// answers as the list lookup does.
TEST(SystemComparison, KeysAreEqualExactlyWhenCompareStringSaysEqual) {
  const CodePage& cp = SystemCodePage();
  const std::vector<std::string> pieces = {
      "a", "A", "e", "E", "é", "É", "è", "ê", "ß", "ss", "SS", "s", "æ", "ae", "Æ", "AE", "œ", "oe", "Œ", "OE",
      "\u00AD", "-", "'", "’", "\x01", "\x1F", "\x7F", " ", "i", "I", "ł", "Ł", "l", "ń", "n", "0", "1", "_", "."};
  std::mt19937 rng(20261217);
  std::vector<std::string> texts = {""};
  for (int i = 0; i < 700; ++i) {
    std::string t;
    for (std::size_t k = 0, n = rng() % 5; k < n; ++k) t += cp.FromUtf8(pieces[rng() % pieces.size()]);
    texts.push_back(t);
  }
  std::vector<std::string> keys;
  for (const std::string& t : texts) keys.push_back(cp.LookupKey(t));
  int equalPairs = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const bool says = SystemSays(texts[i], texts[j]);
      equalPairs += says && i != j;
      ASSERT_EQ(says, cp.SameText(texts[i], texts[j])) << "\"" << texts[i] << "\" / \"" << texts[j] << "\"";
      ASSERT_EQ(says, keys[i] == keys[j]) << "\"" << texts[i] << "\" / \"" << texts[j] << "\"";
    }
  }
  // The texts must meet: many pairs of different texts are equal.
  EXPECT_GT(equalPairs, 1000);
}

}  // namespace
}  // namespace jumelor
