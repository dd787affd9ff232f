// The bytes of an input file, through the encoding stream and the conversion to the code page, under a
// UTF-8 and a Windows-1252 code page. Checked:
// - the fast roads (DecodeToCodePage, LoadTextInCodePage, and the loads' DecodeTextBlock and LoadTextBlock,
//   whole and in pieces, and TTextReader piece after piece) give byte for byte what the literal road
//   gives: TCharEncStream, GetUtf8Text, Utf8ToSystemCodePage;
// - nothing past the content is read: AddressSanitizer watches the exact-sized buffers, and bytes
//   planted just past the content, inside the string's spare room, change no answer;
// - the kind found agrees with a plain model of the detection (marks, then the zero-byte sample);
// - the conversion to the code page gives strict UTF-8 under a UTF-8 code page (and keeps strict UTF-8
//   as it is), is never longer than its input under Windows-1252, and never loses, adds or moves an
//   ASCII byte other than "?": no ";" CR or LF ever goes missing;
// - the unmarked-text guess agrees with a plain model of it;
// - a valid UTF-8 text written with a mark in each Unicode kind reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzsupport.h"
#include "reference/loadtext.h"
#include "text/charencstreams.h"
#include "text/codepage.h"
#include "text/decode.h"

namespace jumelor::fuzz {
namespace {

struct Detected {
  TEncodingKind kind;
  bool bom;
};

// The detection as the stream's rules state it, written the plain way.
Detected ModelDetect(std::string_view b, const CodePage& cp) {
  auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
  if (starts(Utf8Bom)) return {ekUtf8, true};
  if (starts(Utf32LeBom)) return {ekUtf32LE, true};
  if (starts(Utf32BeBom)) return {ekUtf32BE, true};
  if (starts(Utf16LeBom)) return {ekUtf16LE, true};
  if (starts(Utf16BeBom)) return {ekUtf16BE, true};
  TEncodingKind kind = cp.IsUtf8() ? ekUtf8 : ekAnsi;
  std::string_view sample = b.substr(0, 2048);
  for (std::size_t i = 0; i + 1 < sample.size(); ++i) {
    if (sample[i] == '\0' && sample[i + 1] == '\0') {
      std::size_t p = i + 1;
      return {(p / 2) % 2 == 1 ? ekUtf32LE : ekUtf32BE, false};
    }
  }
  for (std::size_t i = 0; i < sample.size(); ++i) {
    if (sample[i] == '\0') {
      std::size_t p = i + 1;
      return {p % 2 == 1 ? ekUtf16BE : ekUtf16LE, false};
    }
  }
  return {kind, false};
}

bool ModelLooksLikeUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t more;
    if (b < 0x80) more = 0;
    else if (b >= 0xC0 && b <= 0xDF) more = 1;
    else if (b >= 0xE0 && b <= 0xEF) more = 2;
    else if (b >= 0xF0 && b <= 0xF7) more = 3;
    else return false;
    if (i + more >= s.size() && more > 0) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if (c < 0x80 || c > 0xBF) return false;
    }
    i += more + 1;
  }
  return true;
}

std::string LiteralRoad(std::string_view bytes, const CodePage& cp, std::string* utf8 = nullptr) {
  TCharEncStream s(cp);
  s.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  std::string text = s.GetUtf8Text();
  if (utf8 != nullptr) *utf8 = text;
  return Utf8ToSystemCodePage(text, cp);
}

void CheckUnder(std::string_view bytes, const CodePage& cp) {
  const std::string tag = " [code page " + cp.Name() + "] input: " + Hex(bytes);

  std::string utf8;
  const std::string literal = LiteralRoad(bytes, cp, &utf8);

  // Fast road from memory.
  const std::string fast = DecodeToCodePage(std::string(bytes), cp);
  FUZZ_CHECK(fast == literal, "DecodeToCodePage differs from the literal road: " + Diff(literal, fast) + tag);

  // The same, with other bytes waiting just past the end of the content.
  {
    std::string planted(bytes);
    planted.append(64, '\0');
    planted.append(64, '\xFF');
    planted.append(64, ';');
    planted.resize(bytes.size());
    const std::string again = DecodeToCodePage(std::move(planted), cp);
    FUZZ_CHECK(again == literal, "bytes past the content changed DecodeToCodePage: " + Diff(literal, again) + tag);
  }
  {
    std::string planted(bytes);
    planted.append(200, '\0');
    TCharEncStream s(cp);
    s.Write(planted.data(), static_cast<std::int64_t>(planted.size()));
    s.SetSize(static_cast<std::int64_t>(bytes.size()));
    const std::string text = s.GetUtf8Text();
    FUZZ_CHECK(text == utf8, "bytes past the content changed GetUtf8Text: " + Diff(utf8, text) + tag);
  }

  // The loads' road, decoding in place, whole and in pieces of a few bytes.
  for (const TPieces pieces : {TPieces{1, 0}, TPieces{2 + bytes.size() % 7, 1}}) {
    const std::string block(*DecodeTextBlock(bytes, cp, pieces));
    FUZZ_CHECK(block == literal, "DecodeTextBlock in " + std::to_string(pieces.Parts) +
                                     " pieces differs from the literal road: " + Diff(literal, block) + tag);
  }

  // Fast road from a file.
  {
    const std::string path = (ScratchDir() / "input").string();
    PutFile(path, bytes);
    const std::string fromFile = LoadTextInCodePage(path, cp);
    FUZZ_CHECK(fromFile == literal, "LoadTextInCodePage differs from the literal road: " + Diff(literal, fromFile) + tag);
    const std::string block(*LoadTextBlock(path, cp, TPieces{3, 1}));
    FUZZ_CHECK(block == literal, "LoadTextBlock differs from the literal road: " + Diff(literal, block) + tag);
    const std::size_t piece = 1 + bytes.size() % 13;
    const std::string pieces = ReadTextInPieces(path, cp, piece);
    FUZZ_CHECK(pieces == literal, "the text read in " + std::to_string(piece) + "-byte pieces differs from the literal road: " +
                                      Diff(literal, pieces) + tag);
  }

  // Detection.
  {
    TUniStream s(cp);
    s.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    s.DetectKind();
    const Detected want = ModelDetect(bytes, cp);
    FUZZ_CHECK(s.KindKnown && s.Kind == want.kind && s.BomPresent == want.bom,
               "detected kind " + std::to_string(s.Kind) + " mark " + std::to_string(s.BomPresent) +
                   ", expected " + std::to_string(want.kind) + " mark " + std::to_string(want.bom) + tag);
    const std::int64_t bomLength = s.BomLength();
    std::int64_t wantLength = 0;
    if (want.bom) {
      wantLength = want.kind == ekUtf8 ? 3 : (want.kind == ekUtf16BE || want.kind == ekUtf16LE) ? 2 : 4;
    }
    FUZZ_CHECK(bomLength == wantLength, "BomLength " + std::to_string(bomLength) + tag);
  }

  // The conversion on the raw bytes taken as UTF-8. `bytes` views libFuzzer's exact-sized buffer.
  {
    const std::string converted = Utf8ToSystemCodePage(bytes, cp);
    FUZZ_CHECK(AsciiSkeleton(converted) == AsciiSkeleton(bytes),
               "the conversion lost, added or moved an ASCII byte: " +
                   Diff(AsciiSkeleton(bytes), AsciiSkeleton(converted)) + tag);
    if (cp.IsUtf8()) {
      FUZZ_CHECK(StrictUtf8(converted), "the conversion gave malformed UTF-8: " + Hex(converted) + tag);
      if (StrictUtf8(bytes)) FUZZ_CHECK(converted == bytes, "strict UTF-8 was changed: " + Diff(bytes, converted) + tag);
    } else {
      FUZZ_CHECK(converted.size() <= bytes.size(), "the conversion grew the text" + tag);
    }
    std::string inPlace(bytes);
    cp.FromUtf8InPlace(inPlace);
    FUZZ_CHECK(inPlace == converted, "FromUtf8InPlace differs from FromUtf8: " + Diff(converted, inPlace) + tag);
  }

  // The guess of an unmarked text's encoding.
  {
    const bool looks = LooksLikeUtf8(bytes);
    FUZZ_CHECK(looks == ModelLooksLikeUtf8(bytes), "LooksLikeUtf8 answered " + std::to_string(looks) + tag);
    const std::string guess = GuessTextEncoding(bytes, cp);
    const std::string want = bytes.empty() ? "" : looks ? "utf8" : cp.IsUtf8() ? "ISO-8859-1" : cp.Name();
    FUZZ_CHECK(guess == want, "GuessTextEncoding answered \"" + guess + "\", expected \"" + want + "\"" + tag);
  }

  // Writing then reading back, in every Unicode kind with its mark.
  if (StrictUtf8(bytes) && bytes.find('\0') == std::string_view::npos) {
    for (TEncodingKind kind : {ekUtf8, ekUtf16BE, ekUtf16LE, ekUtf32BE, ekUtf32LE}) {
      TUniStream w(cp);
      w.SetKind(kind);
      w.BomPresent = true;
      w.SetUtf8Text(bytes);
      TCharEncStream r(cp);
      r.Write(w.Memory(), w.Size());
      const std::string back = r.GetUtf8Text();
      FUZZ_CHECK(back == bytes, "kind " + std::to_string(kind) + " did not read back: " + Diff(bytes, back) + tag);
    }
  }
}

}  // namespace
}  // namespace jumelor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  jumelor::fuzz::CheckUnder(bytes, jumelor::fuzz::Utf8Cp());
  jumelor::fuzz::CheckUnder(bytes, jumelor::fuzz::Cp1252());
  return 0;
}
