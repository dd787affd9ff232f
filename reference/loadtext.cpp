/*
 * The same file is decoded by two roads, whole and piece by piece, and both must end in the same
 * string.
 */
#include "reference/loadtext.h"

#include <cstring>
#include <stdexcept>

#include "text/decode.h"
#include "text/fileio.h"

namespace jumelor {

std::string LoadTextInCodePage(const std::string& path, const CodePage& cp) {
  return DecodeToCodePage(ReadWholeFile(path), cp);
}

std::string ReadTextInPieces(const std::string& path, const CodePage& cp, std::size_t piece, int* again) {
  constexpr std::size_t kBefore = 3;
  constexpr char kMark[kBefore] = {'<', ';', '>'};
  TTextReader reader(path, cp, 0, piece);
  TPodArray<char> out;
  std::string text;
  for (;;) {
    out.resize_uninitialized(kBefore);
    std::memcpy(out.data(), kMark, kBefore);
    const TTextReader::TStep step = reader.Next(out, kBefore);
    // The reader may grow or move the buffer, but the three bytes in front of the piece must
    // survive.
    if (std::memcmp(out.data(), kMark, kBefore) != 0) throw std::logic_error("ReadTextInPieces: the bytes before the piece changed");
    if (step == TTextReader::TStep::Again) {
      // The text gathered so far no longer counts: decoding restarts from the first byte.
      text.clear();
      if (again != nullptr) ++*again;
      continue;
    }
    if (reader.Whole()) return std::string(*reader.Whole());
    text.append(out.data() + kBefore, out.size() - kBefore);
    // The last step can carry bytes too, so they are appended before returning.
    if (step == TTextReader::TStep::End) return text;
  }
}

}  // namespace jumelor
