// A reader's pieces read ahead on a thread of their own: the same text as read one piece at a time, a
// piece's buffer left alone until it is given back, and a stop half-way that ends the thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"
#include "text/charencstreams.h"
#include "text/decode.h"
#include "text/readahead.h"

namespace jumelor::test {
namespace {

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

class ReadAheadTest : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
  TempDir dir;
};

TEST_P(ReadAheadTest, GivesTheTextTheReaderGives) {
  const std::string utf8 = "Nom;Prénom\r\nÉlodie;Zoë €\n" + std::string(300, 'a') + "ß\n";
  struct Case {
    const char* name;
    std::string bytes;
    int again;  // fresh starts the reader makes
  };
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"unmarked UTF-8", utf8, 0},
      {"marked UTF-8", std::string(Utf8Bom) + utf8, 0},
      {"8-bit found late", utf8 + std::string(900, 'c') + "caf\xE9\n", 1},
      {"zero byte ends the text", utf8 + std::string(1, '\0') + "caf\xE9", 0},
      {"UTF-16 comes whole", std::string(Utf16LeBom) + std::string("a\0;\0b\0\n\0", 8), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("input.csv", c.bytes);
    const std::string whole(*LoadTextBlock(path, Cp()));
    for (const bool ahead : {false, true}) {
      for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        int again = 0;
        EXPECT_EQ(ReadAll(path, Cp(), piece, ahead, again), whole) << piece << "-byte pieces, ahead " << ahead;
        EXPECT_EQ(again, c.again) << piece << "-byte pieces, ahead " << ahead;
      }
    }
  }
}

// While a piece is held, the next ones go to other buffers: what it holds stays as it came.
TEST_P(ReadAheadTest, AHeldPieceIsNotOverwritten) {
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
TEST_P(ReadAheadTest, StoppingHalfWayEndsTheThread) {
  const std::string path = dir.Write("long.csv", std::string(10000, 'x'));
  for (const int taken : {0, 1, 2, 3}) {
    TTextReader reader(path, Cp(), 0, 10);
    TPiecesAhead pieces(reader, true);
    for (int i = 0; i < taken; ++i) pieces.Done(pieces.Next().Buffer);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, ReadAheadTest, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
