// The text of a file piece after piece: whatever the size of the pieces, the same bytes as the whole
// file decoded at once, for every kind of content (marked, unmarked UTF-8, 8-bit text found late, a
// zero byte that ends the text, UTF-16 that comes whole); and the same pieces read ahead on a thread of
// their own, a piece's buffer left alone until it is given back, and a stop half-way that ends the thread.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reference/loadtext.h"
#include "support/testsupport.h"
#include "text/charencstreams.h"
#include "text/decode.h"
#include "text/readahead.h"

namespace jumelor::test {
namespace {

class TextReaderTest : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
  TempDir dir;
};

struct Content {
  const char* name;
  std::string bytes;
};

// Contents of every kind the reader tells apart.
std::vector<Content> Contents() {
  const std::string utf8 = "Nom;Prénom\r\nÉlodie;Zoë €\n" + std::string(300, 'a') + "ß\n";
  return {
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
}

TEST_P(TextReaderTest, PiecesGiveTheWholeText) {
  for (const Content& c : Contents()) {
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

// The text as the pieces give it, end to end (a fresh start drops what came before; `again` counts them).
std::string ReadAll(const std::string& path, const CodePage& cp, std::size_t piece, bool ahead, int& again) {
  TTextReader reader(path, cp, 0, piece);
  TPiecesAhead pieces(reader, ahead);
  std::string text;
  for (;;) {
    const TPiecesAhead::TPiece p = pieces.Next();
    if (p.Step == TTextReader::TStep::Again) {
      text.clear();
      ++again;
      pieces.Done(p.Buffer);
      continue;
    }
    if (reader.Whole()) return std::string(*reader.Whole());
    text.append(p.Buffer->data() + TPiecesAhead::kHeadroom, p.Buffer->size() - TPiecesAhead::kHeadroom);
    if (p.Step == TTextReader::TStep::End) return text;
    pieces.Done(p.Buffer);
  }
}

// Read ahead or not, the pieces give the text the reader gives alone, starting again as often.
TEST_P(TextReaderTest, ReadAheadGivesTheTextTheReaderGives) {
  for (const Content& c : Contents()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("input.csv", c.bytes);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      int againAlone = 0;
      const std::string alone = ReadTextInPieces(path, Cp(), piece, &againAlone);
      for (const bool ahead : {false, true}) {
        int again = 0;
        EXPECT_EQ(ReadAll(path, Cp(), piece, ahead, again), alone) << piece << "-byte pieces, ahead " << ahead;
        EXPECT_EQ(again, againAlone) << piece << "-byte pieces, ahead " << ahead;
      }
    }
  }
}

// While a piece is held, the next ones go to other buffers: what it holds stays as it came.
TEST_P(TextReaderTest, ReadAheadLeavesAHeldPieceAlone) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += "ligne " + std::to_string(i) + "\n";
  const std::string path = dir.Write("lines.csv", bytes);
  TTextReader reader(path, Cp(), 0, 5);
  TPiecesAhead pieces(reader, true);
  TPiecesAhead::TPiece held = pieces.Next();
  std::string heldText(held.Buffer->data() + TPiecesAhead::kHeadroom, held.Buffer->size() - TPiecesAhead::kHeadroom);
  std::string text = heldText;
  while (held.Step != TTextReader::TStep::End) {
    const TPiecesAhead::TPiece next = pieces.Next();
    ASSERT_NE(next.Buffer, held.Buffer);
    EXPECT_EQ(std::string(held.Buffer->data() + TPiecesAhead::kHeadroom, held.Buffer->size() - TPiecesAhead::kHeadroom),
              heldText);
    pieces.Done(held.Buffer);
    held = next;
    heldText.assign(held.Buffer->data() + TPiecesAhead::kHeadroom, held.Buffer->size() - TPiecesAhead::kHeadroom);
    text += heldText;
  }
  EXPECT_EQ(text, bytes);
}

// A load that stops after its first piece (a missing column, say) ends the thread that reads ahead,
// which is then waiting for a buffer.
TEST_P(TextReaderTest, ReadAheadEndsItsThreadWhenStoppedHalfWay) {
  const std::string path = dir.Write("long.csv", std::string(10000, 'x'));
  for (const int taken : {0, 1, 2, 3}) {
    TTextReader reader(path, Cp(), 0, 10);
    TPiecesAhead pieces(reader, true);
    for (int i = 0; i < taken; ++i) pieces.Done(pieces.Next().Buffer);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, TextReaderTest, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
