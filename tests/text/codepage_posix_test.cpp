// The list lookup's comparison on Linux: each character by its Unicode simple case folding, checked
// against ICU itself.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"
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

}  // namespace
}  // namespace jumelor
