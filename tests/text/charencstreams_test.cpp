// The encoding-aware stream: detection, decoding to UTF-8, the 8-bit guess, writing, and the fast
// road of a load, which must give byte for byte what the stream road gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/system.h"
#include "support/testsupport.h"
#include "reference/loadtext.h"
#include "text/charencstreams.h"
#include "text/decode.h"
#include "text/fileio.h"
#include "text/stringlist.h"

namespace jumelor {
namespace {

// Takes unsigned values because bytes above 0x7F would not fit a list of char, and keeps zero
// bytes, at which a plain literal would end.
std::string B(std::initializer_list<unsigned> bytes) {
  std::string s;
  for (unsigned b : bytes) s += static_cast<char>(b);
  return s;
}

// The road of a load as the stream gives it: stream, GetUtf8Text, Utf8ToSystemCodePage.
std::string StreamRoad(const std::string& bytes, const CodePage& cp) {
  TCharEncStream stream(cp);
  stream.Bytes() = bytes;
  return Utf8ToSystemCodePage(stream.GetUtf8Text(), cp);
}

// The loads' road, decoding in place, in one piece and in as many pieces as it can cut (one a byte).
void ExpectBlockRoads(const std::string& expected, const std::string& bytes, const CodePage& cp) {
  // Each cut is compared with the same expected bytes. A mismatch at 3 or 7 pieces but not at 1
  // points to the cutting rather than the decoding.
  for (const TPieces pieces : {TPieces{1, 0}, TPieces{3, 1}, TPieces{7, 1}})
    EXPECT_TRUE(test::BytesEqual(expected, std::string(*DecodeTextBlock(bytes, cp, pieces))))
        << cp.Name() << " in " << pieces.Parts << " pieces";
}

// The system's own encoder: the fixtures do not come from our code.
std::string Encoded(const std::string& utf8, const char* to) { return test::EncodeText(utf8, to); }

// ---------------------------------------------------------------------------------------------------
// Detection

struct DetectCase {
  const char* name;
  std::string bytes;
  TEncodingKind kind;
  bool bom;
};

class DetectKindTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectKindTest, FindsTheKindFromMarksAndZeroBytes) {
  const DetectCase& c = GetParam();
  TUniStream stream(test::Utf8Cp());
  stream.Bytes() = c.bytes;
  EXPECT_FALSE(stream.KindKnown);
  EXPECT_EQ(c.kind, stream.GetKind());
  EXPECT_EQ(c.bom, stream.BomPresent);
  EXPECT_TRUE(stream.KindKnown);
  // The rule itself, as the loads' fast road asks it.
  const TDetectedKind found = DetectEncodingKind(c.bytes, test::Utf8Cp());
  EXPECT_EQ(c.kind, found.Kind);
  EXPECT_EQ(c.bom, found.Bom);
}

// Filled with letters so that the one zero is the only hint. The offset counts from 0 and must be
// below size.
std::string ZeroAt(std::size_t size, std::size_t at) {
  std::string s(size, 'a');
  s[at] = '\0';
  return s;
}

// A mark wins over zero bytes, and FF FE 00 00 is UTF-32LE, not UTF-16LE with a zero unit. Without
// a mark, a pair of zeros means 32 bits even after a single zero: at offset 0 or 3 big-endian, at
// 1 or 2 little-endian. The case names count these offsets from 1. Zeros standing alone mean 16
// bits, big-endian at an even offset, little-endian at an odd one. Only the first 2048 bytes are
// sampled, so a zero at offset 2047 counts and one at 2048 does not.
INSTANTIATE_TEST_SUITE_P(
    Contents, DetectKindTest,
    ::testing::Values(DetectCase{"empty", "", ekUtf8, false},
                      DetectCase{"utf8_bom", B({0xEF, 0xBB, 0xBF, 'a'}), ekUtf8, true},
                      DetectCase{"utf8_bom_alone", B({0xEF, 0xBB, 0xBF}), ekUtf8, true},
                      DetectCase{"utf32le_bom", B({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0}), ekUtf32LE, true},
                      DetectCase{"utf32le_bom_alone", B({0xFF, 0xFE, 0, 0}), ekUtf32LE, true},
                      DetectCase{"utf32be_bom", B({0, 0, 0xFE, 0xFF}), ekUtf32BE, true},
                      DetectCase{"utf16le_bom", B({0xFF, 0xFE, 'a', 0}), ekUtf16LE, true},
                      DetectCase{"utf16le_bom_then_one_zero", B({0xFF, 0xFE, 0, 'a'}), ekUtf16LE, true},
                      DetectCase{"utf16le_bom_alone", B({0xFF, 0xFE}), ekUtf16LE, true},
                      DetectCase{"utf16be_bom", B({0xFE, 0xFF, 0, 'a'}), ekUtf16BE, true},
                      DetectCase{"utf16le_unmarked", B({'A', 0, 'B', 0}), ekUtf16LE, false},
                      DetectCase{"utf16be_unmarked", B({0, 'A', 0, 'B'}), ekUtf16BE, false},
                      DetectCase{"utf32le_unmarked", B({'A', 0, 0, 0}), ekUtf32LE, false},
                      DetectCase{"utf32be_unmarked", B({0, 0, 0, 'A'}), ekUtf32BE, false},
                      DetectCase{"zero_pair_at_3_is_le", B({'a', 'b', 0, 0}), ekUtf32LE, false},
                      DetectCase{"zero_pair_at_4_is_be", B({'a', 'b', 'c', 0, 0}), ekUtf32BE, false},
                      DetectCase{"zero_pair_after_a_single_zero", B({'a', 0, 'b', 0, 0}), ekUtf32BE, false},
                      DetectCase{"utf16be_unmarked_zero_pair_reads_as_utf32", B({0x01, 0x00, 0x00, 'A'}), ekUtf32LE, false},
                      DetectCase{"plain_text", "abc", ekUtf8, false},
                      DetectCase{"short_mark_prefix", B({0xEF, 0xBB}), ekUtf8, false},
                      DetectCase{"zero_at_2048_is_sampled", ZeroAt(3000, 2047), ekUtf16LE, false},
                      DetectCase{"zero_after_2048_is_not", ZeroAt(3000, 2048), ekUtf8, false}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

// The stream has ekAnsi from its code page before it has seen a byte, and detection ends there too
// for text with neither mark nor zero. 8-bit text has no mark, hence the length 0.
TEST(DetectKind, OnAnAnsiSystemUnmarkedTextIsAnsi) {
  TUniStream stream(test::Cp1252());
  EXPECT_EQ(ekAnsi, stream.Kind);
  stream.Bytes() = "abc";
  EXPECT_EQ(ekAnsi, stream.GetKind());
  EXPECT_EQ(0, stream.BomLength());
}

// Detection moves the position: to the end of the 2048-byte sample for unmarked content, to 0 when
// a mark is found. Code that reads on afterwards must not count on where it stands.
TEST(DetectKind, LeavesThePositionAfterTheSample) {
  TUniStream stream(test::Utf8Cp());
  stream.Bytes() = std::string(5000, 'x');
  stream.DetectKind();
  EXPECT_EQ(2048, stream.Position());
  stream.Bytes() = B({0xFF, 0xFE, 'a', 0});
  stream.DetectKind();
  EXPECT_EQ(0, stream.Position());
}

// A TUniStream starts with BomPresent true. SetKind makes the kind known, and for ekAnsi it also
// turns BomPresent off.
TEST(TUniStream, ConstructionAndKindSettings) {
  TUniStream stream(test::Utf8Cp());
  EXPECT_FALSE(stream.KindKnown);
  EXPECT_TRUE(stream.BomPresent);
  EXPECT_FALSE(stream.KindFixed);
  EXPECT_EQ(ekUtf8, stream.Kind);
  EXPECT_EQ(0, stream.Size());

  stream.SetKind(ekUtf16BE);
  EXPECT_TRUE(stream.KindKnown);
  EXPECT_TRUE(stream.BomPresent);
  EXPECT_EQ(2, stream.BomLength());
  stream.SetKind(ekUtf32LE);
  EXPECT_EQ(4, stream.BomLength());
  stream.SetKind(ekUtf8);
  EXPECT_EQ(3, stream.BomLength());
  stream.SetKind(ekAnsi);
  EXPECT_FALSE(stream.BomPresent);
  EXPECT_EQ(0, stream.BomLength());
  stream.BomPresent = true;
  EXPECT_EQ(0, stream.BomLength());  // no mark exists for 8-bit text

  // Filling the stream later does not reset what is known.
  stream.Bytes() = B({0xEF, 0xBB, 0xBF});
  // EF BB BF would be detected as UTF-8, but SetKind has made the kind known, so GetKind answers
  // without looking at the bytes.
  EXPECT_EQ(ekAnsi, stream.GetKind());
}

TEST(TMemoryStream, ReadWriteSizeAndFiles) {
  TMemoryStream s;
  s.Write("hello", 5);
  EXPECT_EQ(5, s.Size());
  EXPECT_EQ(5, s.Position());
  s.SetPosition(1);
  char buf[8] = {};
  // Asking for 8 bytes from offset 1 of "hello" gives the 4 that are there; at the end a read
  // gives 0 and no error.
  EXPECT_EQ(4, s.Read(buf, 8));
  EXPECT_EQ("ello", std::string(buf, 4));
  EXPECT_EQ(0, s.Read(buf, 8));
  s.SetPosition(3);
  // From offset 3 the seven bytes replace "lo" and run on past the old end: 3 + 7 = 10 bytes.
  s.Write("LOWORLD", 7);
  EXPECT_EQ("helLOWORLD", s.Bytes());
  s.SetSize(3);
  EXPECT_EQ("hel", s.Bytes());

  test::TempDir dir;
  std::string path = dir.File("s.bin");
  s.SaveToFile(path);
  TMemoryStream t;
  t.LoadFromFile(path);
  EXPECT_EQ("hel", t.Bytes());
  EXPECT_EQ(0, t.Position());
  EXPECT_THROW(t.LoadFromFile(dir.File("absent")), EFileError);
  // A load that fails must leave the former content untouched.
  EXPECT_EQ("hel", t.Bytes());
}

// ---------------------------------------------------------------------------------------------------
// Decoding

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string utf8;       // GetUtf8Text of a TCharEncStream on a UTF-8 system
  std::string cp1252;     // the whole road of a load on a Windows-1252 system
};

class GetUtf8TextTest : public ::testing::TestWithParam<DecodeCase> {};

// The first check stops at the UTF-8 text, the second goes on through Utf8ToSystemCodePage. A
// character that Windows-1252 lacks, such as ł, is therefore kept in the first and a question mark
// in the second.
TEST_P(GetUtf8TextTest, DecodesTheContent) {
  const DecodeCase& c = GetParam();
  TCharEncStream stream(test::Utf8Cp());
  stream.Bytes() = c.bytes;
  EXPECT_TRUE(test::BytesEqual(c.utf8, stream.GetUtf8Text()));
  EXPECT_TRUE(test::BytesEqual(c.cp1252, StreamRoad(c.bytes, test::Cp1252())));
}

// Unmarked bytes are read as UTF-8 only if all of them are valid: in E9 61 20 C3 A9 one bad byte
// makes the rest 8-bit too, so é turns into Ã©. 8-bit bytes are read as Windows-1252, which gives
// œ for 9C. Text in 8 or 16 bits ends at the first zero, UTF-32 runs past it. Bytes too few for a
// unit are dropped, lone surrogates and values above 10FFFF become question marks, and surrogates
// in UTF-32 pair up as in UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Contents, GetUtf8TextTest,
    ::testing::Values(
        DecodeCase{"empty_file", "", "", ""},
        DecodeCase{"utf8_bom_alone", B({0xEF, 0xBB, 0xBF}), "", ""},
        DecodeCase{"utf8_bom_text", B({0xEF, 0xBB, 0xBF}) + "Zoé", "Zoé", "Zo\xE9"},
        DecodeCase{"utf8_bom_invalid_bytes_kept", B({0xEF, 0xBB, 0xBF, 'a', 0xE9, 'b'}), "a\xE9" "b", "a?b"},
        DecodeCase{"utf8_bom_stops_at_zero", B({0xEF, 0xBB, 0xBF, 'a', 0, 'b'}), "a", "a"},
        DecodeCase{"utf8_unmarked", "Zoé;Œuvre", "Zoé;Œuvre", "Zo\xE9;\x8Cuvre"},
        DecodeCase{"cp1252_oe_ligature", "\x9C" "uvre \x8C \x80 \x92", "œuvre Œ € ’", "\x9C" "uvre \x8C \x80 \x92"},
        DecodeCase{"cp1252_one_bad_byte_converts_all", "\xE9" "a é", "éa Ã©", "\xE9" "a \xC3\xA9"},
        DecodeCase{"cp1252_undefined_bytes", B({0x81, 0x8D, 0x8F, 0x90, 0x9D}),
                   "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", B({0x81, 0x8D, 0x8F, 0x90, 0x9D})},
        DecodeCase{"zero_after_sample_ends_text", std::string(2100, 'a') + std::string(1, '\0') + "tail",
                   std::string(2100, 'a'), std::string(2100, 'a')},
        DecodeCase{"utf16le_bom", B({0xFF, 0xFE, 'Z', 0, 'o', 0, 0xE9, 0, 0x53, 0x01}), "Zoéœ", "Zo\xE9\x9C"},
        DecodeCase{"utf16be_bom", B({0xFE, 0xFF, 0, 'Z', 0x20, 0xAC}), "Z€", "Z\x80"},
        DecodeCase{"utf16le_bom_odd_byte_ignored", B({0xFF, 0xFE, 'a', 0, 'b'}), "a", "a"},
        DecodeCase{"utf16le_stops_at_zero_unit", B({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}), "a", "a"},
        DecodeCase{"utf16le_surrogate_pair", B({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "😀", "?"},
        DecodeCase{"utf16le_lone_high_surrogate", B({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}), "?a", "?a"},
        DecodeCase{"utf16le_lone_low_surrogate", B({0xFF, 0xFE, 0x00, 0xDE, 'a', 0}), "?a", "?a"},
        DecodeCase{"utf16le_fffe_unit", B({0xFF, 0xFE, 0xFE, 0xFF}), "\xEF\xBF\xBE", "?"},
        DecodeCase{"utf16le_l_stroke", B({0xFF, 0xFE, 0x42, 0x01}), "ł", "?"},
        DecodeCase{"utf16be_unmarked", B({0, 'A', 0, 'B'}), "AB", "AB"},
        DecodeCase{"utf32le_bom", B({0xFF, 0xFE, 0, 0, 0xE9, 0, 0, 0, 0x00, 0xF6, 0x01, 0}), "é😀", "\xE9?"},
        DecodeCase{"utf32be_bom", B({0, 0, 0xFE, 0xFF, 0, 0, 0x20, 0xAC}), "€", "\x80"},
        DecodeCase{"utf32le_trailing_bytes_ignored", B({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, 'b', 0, 0}), "a", "a"},
        DecodeCase{"utf32le_no_stop_at_zero", B({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 'b', 0, 0, 0}),
                   std::string("a\0b", 3), std::string("a\0b", 3)},
        DecodeCase{"utf32le_above_10ffff", B({0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0, 'a', 0, 0, 0}), "?a", "?a"},
        DecodeCase{"utf32le_surrogate_values_pair_up", B({0xFF, 0xFE, 0, 0, 0x3D, 0xD8, 0, 0, 0x00, 0xDE, 0, 0}),
                   "😀", "?"},
        DecodeCase{"utf32le_lone_surrogate_value", B({0xFF, 0xFE, 0, 0, 0x3D, 0xD8, 0, 0}), "?", "?"},
        DecodeCase{"utf32le_ffff", B({0xFF, 0xFE, 0, 0, 0xFF, 0xFF, 0, 0}), "\xEF\xBF\xBF", "?"},
        DecodeCase{"utf32be_unmarked", B({0, 0, 0, 'A', 0, 0, 0, 'b'}), "Ab", "Ab"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The name and the kind need not agree: on a Windows-1252 system valid UTF-8 is named utf8 while
// the kind stays ekAnsi. On a UTF-8 system a bad byte turns the kind to ekAnsi, and so does empty
// content, which gets no name.
TEST(TCharEncStream, GuessesTheEncodingOfUnmarkedText) {
  struct Case {
    const char* name;
    const CodePage* cp;
    std::string bytes;
    const char* ansiEncoding;
    TEncodingKind kindAfter;
  } cases[] = {
      {"utf8_on_utf8_system", &test::Utf8Cp(), "Zoé", "utf8", ekUtf8},
      {"ascii_on_utf8_system", &test::Utf8Cp(), "abc", "utf8", ekUtf8},
      {"latin_on_utf8_system", &test::Utf8Cp(), "Zo\xE9", "ISO-8859-1", ekAnsi},
      {"empty_on_utf8_system", &test::Utf8Cp(), "", "", ekAnsi},
      {"utf8_on_cp1252_system", &test::Cp1252(), "Zoé", "utf8", ekAnsi},
      {"cp1252_on_cp1252_system", &test::Cp1252(), "Zo\xE9", "cp1252", ekAnsi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCharEncStream stream(*c.cp);
    stream.Bytes() = c.bytes;
    // Called for the guess it makes; AnsiEncoding and Kind are set on the way.
    stream.GetUtf8Text();
    EXPECT_EQ(c.ansiEncoding, stream.AnsiEncoding);
    EXPECT_EQ(c.kindAfter, stream.Kind);
  }
  // Marked content is not guessed.
  TCharEncStream marked(test::Utf8Cp());
  // E9 alone is not valid UTF-8, so without the mark it would be guessed as 8-bit.
  marked.Bytes() = B({0xEF, 0xBB, 0xBF, 0xE9});
  marked.GetUtf8Text();
  EXPECT_EQ("", marked.AnsiEncoding);
  EXPECT_EQ(ekUtf8, marked.Kind);
}

// KindFixed shuts off both steps. The bytes E9 74 E9 would be guessed as ISO-8859-1, so an
// AnsiEncoding still at cp1252 shows that no guess was made.
TEST(TCharEncStream, AFixedKindIsNeitherDetectedNorGuessed) {
  TCharEncStream stream(test::Utf8Cp());
  stream.Bytes() = "\xE9t\xE9";
  stream.KindFixed = true;
  stream.SetKind(ekAnsi);
  stream.AnsiEncoding = "cp1252";
  EXPECT_EQ("été", stream.GetUtf8Text());
  EXPECT_EQ("cp1252", stream.AnsiEncoding);

  TCharEncStream utf16(test::Utf8Cp());
  utf16.Bytes() = B({'a', 0, 'b', 0});
  utf16.KindFixed = true;
  // Detection would say little-endian here, from the zeros at odd offsets. Read big-endian, 61 00
  // is U+6100.
  utf16.Kind = ekUtf16BE;
  // No mark stands before the text, so none may be skipped.
  utf16.BomPresent = false;
  EXPECT_EQ("\xE6\x84\x80\xE6\x88\x80", utf16.GetUtf8Text());  // U+6100 U+6200: read as told
}

// ---------------------------------------------------------------------------------------------------
// Writing

TEST(SetUtf8Text, WritesEveryKindWithAndWithoutItsMark) {
  // Characters of every length in UTF-8, from one byte to four; 😀 also needs a surrogate pair in
  // UTF-16.
  const std::string text = "Zoé €😀";
  struct Case {
    const char* name;
    TEncodingKind kind;
    bool bom;
    const char* encoding;  // what a real encoder makes of the text
    std::string_view mark;
  } cases[] = {
      {"utf8_bom", ekUtf8, true, "UTF-8", Utf8Bom},        {"utf8", ekUtf8, false, "UTF-8", {}},
      {"utf16le_bom", ekUtf16LE, true, "UTF-16LE", Utf16LeBom}, {"utf16le", ekUtf16LE, false, "UTF-16LE", {}},
      {"utf16be_bom", ekUtf16BE, true, "UTF-16BE", Utf16BeBom}, {"utf16be", ekUtf16BE, false, "UTF-16BE", {}},
      {"utf32le_bom", ekUtf32LE, true, "UTF-32LE", Utf32LeBom}, {"utf32le", ekUtf32LE, false, "UTF-32LE", {}},
      {"utf32be_bom", ekUtf32BE, true, "UTF-32BE", Utf32BeBom}, {"utf32be", ekUtf32BE, false, "UTF-32BE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUniStream stream(test::Utf8Cp());
    // Longer than what is written, so bytes left over from the old content would show.
    stream.Bytes() = "old content, longer than the new one by far";
    stream.SetKind(c.kind);
    stream.BomPresent = c.bom;
    stream.SetUtf8Text(text);
    // The mark is joined by hand, because encoders named with an explicit byte order write none.
    std::string expected = std::string(c.mark) + Encoded(text, c.encoding);
    EXPECT_TRUE(test::BytesEqual(expected, stream.Bytes()));
    EXPECT_EQ(stream.Size(), stream.Position());
    // And back again.
    stream.KindKnown = true;
    // With the kind known no detection takes place, so the unmarked texts are read as the kind
    // just written.
    EXPECT_EQ(text, stream.GetUtf8Text());
  }
}

// Malformed bytes are not replaced one for one: the three after the a give two question marks, and
// each of these is a whole unit of the target, 3F 00 in UTF-16LE.
TEST(SetUtf8Text, MalformedUtf8BecomesQuestionMarks) {
  TUniStream stream(test::Utf8Cp());
  stream.SetKind(ekUtf16LE);
  stream.BomPresent = false;
  stream.SetUtf8Text("a\xE9\xC0\x80");
  EXPECT_TRUE(test::BytesEqual(B({'a', 0, '?', 0, '?', 0}), stream.Bytes()));
  stream.SetKind(ekUtf32BE);
  stream.BomPresent = true;
  stream.SetUtf8Text("\xFF");
  EXPECT_TRUE(test::BytesEqual(B({0, 0, 0xFE, 0xFF, 0, 0, 0, '?'}), stream.Bytes()));
}

TEST(SetUtf8Text, AnEmptyTextWithAMarkIsTheMarkAlone) {
  TUniStream stream(test::Utf8Cp());
  stream.SetKind(ekUtf16BE);
  stream.SetUtf8Text("");
  EXPECT_TRUE(test::BytesEqual(Utf16BeBom, stream.Bytes()));
}

// Unlike a TUniStream, whose BomPresent starts true, a TCharEncStream writes no mark by default.
TEST(TCharEncStream, ANewStreamWritesWithoutAMark) {
  TCharEncStream onUtf8(test::Utf8Cp());
  onUtf8.SetUtf8Text("Zoé");
  EXPECT_TRUE(test::BytesEqual("Zoé", onUtf8.Bytes()));
  EXPECT_FALSE(onUtf8.BomPresent);

  // An empty AnsiEncoding leaves the UTF-8 bytes as they are.
  TCharEncStream onCp1252(test::Cp1252());
  onCp1252.SetUtf8Text("Zoé");
  EXPECT_TRUE(test::BytesEqual("Zoé", onCp1252.Bytes()));

  TCharEncStream named(test::Cp1252());
  // A name makes the write convert: é becomes E9, œ becomes 9C, and ł, which Windows-1252 lacks,
  // becomes a question mark.
  named.AnsiEncoding = "cp1252";
  named.SetUtf8Text("Zoé œ ł");
  EXPECT_TRUE(test::BytesEqual("Zo\xE9 \x9C ?", named.Bytes()));
}

TEST(TCharEncStream, ReadsBackWhatItWrote) {
  // The guessed encoding of a read is the one the next write uses.
  TCharEncStream stream(test::Utf8Cp());
  // E9 alone is invalid UTF-8, so the read settles on 8-bit text, and the write that follows turns
  // é into E9 and œ into 9C instead of UTF-8.
  stream.Bytes() = "Zo\xE9";
  EXPECT_EQ("Zoé", stream.GetUtf8Text());
  stream.SetUtf8Text("Léa œ");
  // The literal is split because \xE9a would be read as one escape.
  EXPECT_TRUE(test::BytesEqual("L\xE9" "a \x9C", stream.Bytes()));
}

// ---------------------------------------------------------------------------------------------------
// Files made by a real encoder, read through the whole road of a load.

const std::string kFrench =
    "uid;Nom;Prénom;Classe\r\n"
    "1;Œuvre;Zoé;6ème A\r\n"
    "2;L’Hôte;François;5e « B »\r\n"
    "3;Müller;Ève;prix 5 €\r\n";
// Not 😀: its low surrogate DE00 before an ASCII letter makes a zero pair in unmarked UTF-16BE, which
// the detection rightly takes for UTF-32 (see "utf16be_unmarked_zero_pair_reads_as_utf32").
const std::string kEmojiLine = "4;Emoji;😊;x\r\n";

struct FixtureCase {
  const char* name;
  const char* encoding;
  bool withMark;    // a U+FEFF first, encoded by the encoder itself
  bool withEmoji;   // only the Unicode encodings can hold it
};

class RealEncoderTest : public ::testing::TestWithParam<FixtureCase> {};

// Each file is loaded for both code pages through the stream, LoadTextInCodePage and
// LoadTextBlock, the last whole and in pieces, and all have to give the same bytes.
TEST_P(RealEncoderTest, LoadsIntoTheCodePage) {
  const FixtureCase& c = GetParam();
  std::string utf8 = kFrench + (c.withEmoji ? kEmojiLine : "");
  // U+FEFF goes in front of the text before encoding, so the encoder writes the mark in the width
  // and order of the target.
  std::string file = Encoded((c.withMark ? "\uFEFF" : "") + utf8, c.encoding);
  test::TempDir dir;
  std::string path = dir.Write(std::string(c.name) + ".csv", file);

  struct Road {
    const CodePage* cp;
    std::string expected;
  } roads[] = {
      {&test::Utf8Cp(), utf8},
      {&test::Cp1252(), test::Win1252(utf8)},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.cp->Name());
    TCharEncStream stream(*r.cp);
    stream.LoadFromFile(path);
    EXPECT_TRUE(test::BytesEqual(r.expected, Utf8ToSystemCodePage(stream.GetUtf8Text(), *r.cp)));
    EXPECT_TRUE(test::BytesEqual(r.expected, LoadTextInCodePage(path, *r.cp)));
    for (const TPieces pieces : {TPieces{1, 0}, TPieces{4, 1}})
      EXPECT_TRUE(test::BytesEqual(r.expected, std::string(*LoadTextBlock(path, *r.cp, pieces))));

    TStringList lines;
    lines.SetText(LoadTextBlock(path, *r.cp));
    // Four lines in kFrench and one in kEmojiLine; the last line end opens no empty line. ASSERT
    // stops here on a mismatch, because lines[2] needs the lines to be there.
    ASSERT_EQ(c.withEmoji ? 5u : 4u, lines.Count());
    EXPECT_TRUE(test::BytesEqual(r.cp->FromUtf8("2;L’Hôte;François;5e « B »"), lines[2]));
  }
}

// "UTF-16" and "UTF-32" name no byte order, so the encoder writes a mark of its own and withMark
// stays false; a second U+FEFF would be text.
INSTANTIATE_TEST_SUITE_P(
    Encoders, RealEncoderTest,
    ::testing::Values(FixtureCase{"utf8", "UTF-8", false, true}, FixtureCase{"utf8_bom", "UTF-8", true, true},
                      FixtureCase{"utf16le", "UTF-16LE", false, true},
                      FixtureCase{"utf16le_bom", "UTF-16LE", true, true},
                      FixtureCase{"utf16be", "UTF-16BE", false, true},
                      FixtureCase{"utf16be_bom", "UTF-16BE", true, true},
                      FixtureCase{"utf16_native_bom", "UTF-16", false, true},
                      FixtureCase{"utf32le", "UTF-32LE", false, true},
                      FixtureCase{"utf32le_bom", "UTF-32LE", true, true},
                      FixtureCase{"utf32be", "UTF-32BE", false, true},
                      FixtureCase{"utf32be_bom", "UTF-32BE", true, true},
                      FixtureCase{"utf32_native_bom", "UTF-32", false, true},
                      FixtureCase{"cp1252", "WINDOWS-1252", false, false}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// €, Œ and œ lie at A4, BC and BD in ISO-8859-15, where Windows-1252 has ¤, ¼ and ½. Decoding with
// the wrong page would lose them, since ISO-8859-15 has none of those three signs.
TEST(RealEncoder, Iso885915FileOnAnIso885915System) {
  auto cp = CodePage::Create("cp28605");
  std::string file = Encoded("Œuvre € œ", "ISO-8859-15");
  EXPECT_TRUE(test::BytesEqual(file, StreamRoad(file, *cp)));
  EXPECT_TRUE(test::BytesEqual(file, DecodeToCodePage(file, *cp)));
}

// ---------------------------------------------------------------------------------------------------
// The fast road against the stream road

struct RoadCase {
  const char* name;
  std::string bytes;
};

std::string Repeat(const std::string& s, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

class FastRoadTest : public ::testing::TestWithParam<RoadCase> {};

// Nothing is expected by hand here: the stream road, tested above, gives the reference, and the
// direct conversion and the block cuts have to match it. The loop covers a UTF-8 system and three
// 8-bit pages.
TEST_P(FastRoadTest, GivesTheBytesOfTheStreamRoad) {
  const RoadCase& c = GetParam();
  for (const char* name : {"utf8", "cp1252", "cp28605", "cp1250"}) {
    auto cp = CodePage::Create(name);
    const std::string expected = StreamRoad(c.bytes, *cp);
    EXPECT_TRUE(test::BytesEqual(expected, DecodeToCodePage(c.bytes, *cp))) << name;
    ExpectBlockRoads(expected, c.bytes, *cp);
  }
}

// Lengths are chosen around the 2048-byte sample: "abcé" is 5 bytes, so 300 of them put the zero
// at 1500, inside it, while 500 times the 6 bytes of "abcé;" put it at 3000, beyond. Zeros need a
// counted length or a string of their own, since a plain literal would end there. In the case of
// long sequences each C3 is broken by the F0 after it, except the last, which A9 completes.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FastRoadTest,
    ::testing::Values(
        RoadCase{"empty", ""},
        RoadCase{"ascii", "a;b\r\nc;d\r\n"},
        RoadCase{"utf8_unmarked", "Zoé œ € ł 😀"},
        RoadCase{"utf8_bom", "\xEF\xBB\xBFZoé œ ł"},
        RoadCase{"utf8_bom_alone", "\xEF\xBB\xBF"},
        RoadCase{"utf8_bom_invalid", "\xEF\xBB\xBF" "a\xC0\x80\xED\xA0\x80\xEF\xBF\xBE\xF4\x90\x80\x80\x80\xFF" "b\xE2\x82"},
        RoadCase{"utf8_bom_zero", std::string("\xEF\xBB\xBF" "a\0b", 6)},
        RoadCase{"utf8_unmarked_overlong", "a\xC0\x80" "b"},
        RoadCase{"utf8_unmarked_surrogate", "a\xED\xA0\x80" "b\xEF\xBF\xBF"},
        RoadCase{"cp1252", "Zo\xE9 \x9C\x8C\x80\x92\x81\x8D\x8F\x90\x9D\xFF"},
        RoadCase{"cp1252_all_high_bytes", [] { std::string s; for (int b = 0x80; b < 0x100; ++b) s += static_cast<char>(b); return s; }()},
        RoadCase{"mixed_utf8_and_bad_byte", "é\xE9"},
        RoadCase{"utf16le_bom", "\xFF\xFE" + Encoded("Zoé œ ł 😀\r\n", "UTF-16LE")},
        RoadCase{"utf16be_bom_odd", "\xFE\xFF" + Encoded("Zoé œ", "UTF-16BE") + "x"},
        RoadCase{"utf16le_unmarked", Encoded("abc é", "UTF-16LE")},
        RoadCase{"utf16be_unmarked", Encoded("abc é", "UTF-16BE")},
        RoadCase{"utf16le_surrogates", B({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0, 0x00, 0xDE, 0x3D, 0xD8, 0x00, 0xDE, 0x3D, 0xD8})},
        RoadCase{"utf16le_fffe_ffff", B({0xFF, 0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 0})},
        RoadCase{"utf16le_zero_unit", B({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0})},
        RoadCase{"utf32le_bom", "\xFF\xFE" + std::string(2, '\0') + Encoded("Zoé œ ł 😀", "UTF-32LE")},
        RoadCase{"utf32be_bom_trailing", std::string("\0\0\xFE\xFF", 4) + Encoded("Zoé", "UTF-32BE") + "xyz"},
        RoadCase{"utf32le_unmarked", Encoded("abc é", "UTF-32LE")},
        RoadCase{"utf32be_unmarked", Encoded("abc é", "UTF-32BE")},
        RoadCase{"utf32le_odd_units", B({0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0, 0xFF, 0xFF, 0, 0, 0x3D, 0xD8, 0, 0, 0x00, 0xDE, 0, 0,
                                         0x00, 0xDE, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        RoadCase{"zero_before_2048", Repeat("abcé", 300) + std::string(1, '\0') + "tail"},
        RoadCase{"zero_after_2048", Repeat("abcé;", 500) + std::string(1, '\0') + "tail\xE9"},
        RoadCase{"bad_byte_after_2048", Repeat("abcé;", 500) + "\xE9"},
        RoadCase{"ff_fe_then_text", "\xFF\xFE" "abc"},
        RoadCase{"only_ff", "\xFF"},
        // Cut into pieces on ASCII bytes only: sequences broken or whole on either side of every cut.
        RoadCase{"utf8_pieces_of_long_sequences", Repeat("\xF0\x9F\x98\x80" "a\xE2\x82\xAC" "b\xC3", 40) + "\xA9"},
        RoadCase{"utf8_bom_pieces_to_clean", "\xEF\xBB\xBF" + Repeat("ab\xC0\x80" "cd\xEF\xBF\xBF" "e", 30)},
        RoadCase{"cp1252_growing_within_room", Repeat("abcdefghijklmnopqrstuvwxyz\xE9", 20)},
        RoadCase{"zero_in_a_later_piece", Repeat("abc\xC3\xA9;", 600) + std::string(1, '\0') + "\xE9z"},
        RoadCase{"bad_byte_in_a_later_piece_then_zero", Repeat("abc\xC3\xA9;", 600) + "\xE9" + Repeat("xy", 300) + std::string(1, '\0') + "z"}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

TEST(FastRoad, RandomInputsGiveTheBytesOfTheStreamRoad) {
  // Bytes chosen to hit marks, zero patterns, surrogates, line ends and broken sequences often.
  const unsigned char alphabet[] = {0x00, 0x00, 0x00, 0xFF, 0xFE, 0xEF, 0xBB, 0xBF, 0xD8, 0xDC, 0xDE, 0x3D,
                                    0x0D, 0x0A, 0x80, 0x81, 0x9C, 0xC3, 0xA9, 0xE9, 0xE2, 0x82, 0xAC, 0xF0,
                                    0x9F, 0x98, 0x10, 0x11, 0xC0, 0xED, 0xA0, 'a', 'b', ';', ' ', 0x7F};
  // A fixed seed and plain remainders, with no library distributions, give the same inputs on
  // every platform, so a failing round can be reproduced.
  std::mt19937 rng(20240601);
  std::vector<std::shared_ptr<const CodePage>> pages = {CodePage::Create("utf8"), CodePage::Create("cp1252"),
                                                        CodePage::Create("cp1251")};
  // The marks of UTF-32 hold zeros and need their length given. The 6 in the draw below is the
  // number of prefixes.
  const std::string prefixes[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", std::string("\xFF\xFE\0\0", 4),
                                  std::string("\0\0\xFE\xFF", 4)};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = prefixes[rng() % 6];
    // Every tenth round draws 2040 to 2059 bytes after the prefix, around the end of the sample;
    // the others draw at most 63.
    std::size_t length = (round % 10 == 0) ? 2040 + rng() % 20 : rng() % 64;
    bool sparseZeros = rng() % 2;
    for (std::size_t i = 0; i < length; ++i) {
      unsigned char b = alphabet[rng() % sizeof alphabet];
      // Three of the 36 alphabet entries are zero, so a zero comes about every 12 bytes and would
      // end texts early. In about half the rounds seven zeros in eight become z, which leaves one
      // in about 96.
      if (sparseZeros && b == 0 && rng() % 8) b = 'z';
      bytes += static_cast<char>(b);
    }
    for (const auto& cp : pages) {
      std::string slow = StreamRoad(bytes, *cp);
      std::string fast = DecodeToCodePage(bytes, *cp);
      ASSERT_TRUE(test::BytesEqual(slow, fast)) << "round " << round << " in " << cp->Name();
      const TPieces pieces{1 + rng() % 5, 1};
      ASSERT_TRUE(test::BytesEqual(slow, std::string(*DecodeTextBlock(bytes, *cp, pieces))))
          << "round " << round << " in " << cp->Name() << ", " << pieces.Parts << " pieces";
    }
  }
}

TEST(FastRoad, RandomUnitsInEveryWidthGiveTheBytesOfTheStreamRoad) {
  // Whole 16- and 32-bit units, so surrogate pairs, lone halves and out-of-range values meet often.
  const std::uint32_t units[] = {'a', ';', '\r', '\n', 0xE9, 0x153, 0x20AC, 0x142, 0xD83D, 0xDE00, 0xDC00,
                                 0xFFFE, 0xFFFF, 0x1F600, 0x110000, 0xFFFFFFFF, 0, 0x0100, 0xFEFF};
  std::mt19937 rng(77);
  std::vector<std::shared_ptr<const CodePage>> pages = {CodePage::Create("utf8"), CodePage::Create("cp1252")};
  for (int round = 0; round < 2000; ++round) {
    // Width and byte order are drawn once per round, and about half the rounds get the mark that
    // fits both; the rest leave them to detection.
    int width = (rng() % 2) ? 2 : 4;
    bool bigEndian = rng() % 2;
    std::string bytes;
    if (rng() % 2) bytes = width == 2 ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE")
                                      : (bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4));
    std::size_t count = rng() % 40;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t u = units[rng() % (sizeof units / sizeof units[0])];
      // A zero unit ends 16-bit text, so about three in four are replaced to let the text run on.
      if (u == 0 && rng() % 4) u = 'z';
      for (int k = 0; k < width; ++k) {
        // The shift picks the byte: in 4 bytes big-endian starts at 24, little-endian at 0. At
        // width 2 the upper half falls away, so 0x1F600 is written as F600 and 0x110000 as one
        // more zero unit.
        int shift = bigEndian ? 8 * (width - 1 - k) : 8 * k;
        bytes += static_cast<char>((u >> shift) & 0xFF);
      }
    }
    // Up to width - 1 stray bytes, so the last unit is often cut short.
    bytes.append(rng() % width, 'x');
    for (const auto& cp : pages) {
      const std::string slow = StreamRoad(bytes, *cp);
      ASSERT_TRUE(test::BytesEqual(slow, DecodeToCodePage(bytes, *cp))) << "round " << round << " in " << cp->Name();
      ASSERT_TRUE(test::BytesEqual(slow, std::string(*DecodeTextBlock(bytes, *cp, TPieces{3, 1}))))
          << "round " << round << " in " << cp->Name();
    }
  }
}

// A code page of another kind (here one that knows only ASCII) has no byte tables to go fast with.
class AsciiOnlyPage : public CodePage {
public:
  const std::string& Name() const override { return name_; }
  // Works byte by byte, so é (C3 A9) becomes two question marks and the result has the length of
  // the input.
  std::string FromUtf8(std::string_view utf8) const override {
    std::string out(utf8);
    for (char& ch : out)
      if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
    return out;
  }
  std::string ToUtf8(std::string_view bytes) const override { return FromUtf8(bytes); }
  std::string LookupKey(std::string_view text) const override { return std::string(text); }

private:
  std::string name_ = "cp20127";
};

TEST(FastRoad, ACodePageWithoutTablesGivesTheStreamRoadBytes) {
  AsciiOnlyPage cp;
  // One input for each way in: valid UTF-8, a lone high byte and marked UTF-16.
  for (const std::string& bytes : {std::string("Zo\xC3\xA9"), std::string("Zo\xE9"), "\xFF\xFE" + Encoded("é", "UTF-16LE")}) {
    EXPECT_TRUE(test::BytesEqual(StreamRoad(bytes, cp), DecodeToCodePage(bytes, cp)));
    ExpectBlockRoads(StreamRoad(bytes, cp), bytes, cp);
  }
}

TEST(FastRoad, LoadingAMissingFileNamesIt) {
  test::TempDir dir;
  std::string path = dir.File("ENT-Identifiants.csv");
  // Both loads must throw EFileError; FAIL is reached only when one returns. An error of another
  // type is not caught here and fails the test as well.
  for (int road = 0; road < 2; ++road) {
    try {
      if (road == 0) LoadTextInCodePage(path, test::Utf8Cp());
      else LoadTextBlock(path, test::Utf8Cp());
      FAIL() << "no error";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace jumelor
