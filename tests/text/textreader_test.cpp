// The text of a file piece after piece: whatever the size of the pieces, the same bytes as the whole
// file decoded at once, for every kind of content (marked, unmarked UTF-8, 8-bit text found late, a
// zero byte that ends the text, UTF-16 that comes whole).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference/loadtext.h"
#include "support/testsupport.h"
#include "text/charencstreams.h"
#include "text/decode.h"

namespace jumelor::test {
namespace {

class TextReaderTest : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
  TempDir dir;
};

TEST_P(TextReaderTest, PiecesGiveTheWholeText) {
  const std::string utf8 = "Nom;Prénom\r\nÉlodie;Zoë €\n" + std::string(300, 'a') + "ß\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"unmarked UTF-8", utf8},
      {"marked UTF-8", std::string(Utf8Bom) + utf8},
      {"mark alone", std::string(Utf8Bom)},
      {"8-bit from the first byte", "\xC9l\xE9ve;x\n" + std::string(5000, 'b')},
      {"8-bit found late", utf8 + std::string(9000, 'c') + "caf\xE9\n"},
      {"broken sequence at the very end", utf8 + "\xC3"},
      {"overlong sequence, no break", utf8 + "\xC0\xAF;" + utf8},
      {"zero byte ends the text", utf8 + std::string(1, '\0') + "caf\xE9"},
      {"zero byte in marked text", std::string(Utf8Bom) + "ab\xC3\xA9" + std::string(1, '\0') + "cd"},
      {"UTF-16 comes whole", std::string(Utf16LeBom) + std::string("a\0;\0b\0\n\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("input.csv", c.bytes);
    const std::string whole(*LoadTextBlock(path, Cp()));
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096},
                                    TTextReader::kPieceBytes})
      EXPECT_EQ(ReadTextInPieces(path, Cp(), piece), whole) << piece << "-byte pieces";
  }
}

// An unmarked text read as UTF-8 starts again once, from its first byte, when a later piece breaks it.
TEST_P(TextReaderTest, EightBitFoundLateStartsOnceAgain) {
  const std::string bytes = std::string(100000, 'x') + "\n\xE9t\xE9\n";
  const std::string path = dir.Write("late.csv", bytes);
  int again = 0;
  EXPECT_EQ(ReadTextInPieces(path, Cp(), 4096, &again), std::string(*LoadTextBlock(path, Cp())));
  EXPECT_EQ(again, 1);
}

// Random bytes, mostly ASCII with breaks and a few high bytes and zeros, in random pieces.
TEST_P(TextReaderTest, RandomFilesInRandomPieces) {
  std::mt19937 rng(2412);
  const char alphabet[] = {'a', ';', '\r', '\n', ' ', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xE9', '\0'};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const std::size_t length = rng() % 300;
    const bool marked = rng() % 4 == 0;
    if (marked) bytes = Utf8Bom;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned pick = rng() % 100;
      bytes += pick < 70 ? 'a' : alphabet[pick % (pick < 98 ? 11 : 12)];
    }
    const std::string path = dir.Write("random.csv", bytes);
    const std::string whole(*LoadTextBlock(path, Cp()));
    const std::size_t piece = 1 + rng() % 9;
    EXPECT_EQ(ReadTextInPieces(path, Cp(), piece), whole) << "round " << round << ", " << piece << "-byte pieces";
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, TextReaderTest, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
