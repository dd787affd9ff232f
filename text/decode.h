// The text of a file in the system's code page, as the loads read it: byte for byte what the encoding
// stream (text/charencstreams.h) and the conversion to the code page give, with far fewer copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/bigbuffer.h"
#include "base/parallel.h"
#include "os/os.h"
#include "text/codepage.h"
#include "text/textblock.h"

namespace jumelor {

// `bytes` (taken over, not copied) in the code page `cp`: byte for byte what a fresh TCharEncStream
// given the bytes, GetUtf8Text and Utf8ToSystemCodePage give, while holding far fewer copies of the
// text at once.
std::string DecodeToCodePage(std::string bytes, const CodePage& cp);

// The road of the loads: the same text, read straight into the block that becomes the text and decoded
// there, in `pieces` at once when the file is big. Only a text that grows by more than an eighth, and
// UTF-16 or UTF-32 content, takes a second block. Throws EFileError when the file cannot be read (lack
// of memory to hold it included). `stored`, when given, receives the file's first `storedBytes` bytes
// as they are stored (fewer in a shorter file), before they are decoded.
TextBlock LoadTextBlock(const std::string& path, const CodePage& cp, const TPieces& pieces = {},
                        std::string* stored = nullptr, std::size_t storedBytes = 0);
// The same from bytes in memory (copied first).
TextBlock DecodeTextBlock(std::string_view bytes, const CodePage& cp, const TPieces& pieces = {});

}  // namespace jumelor

namespace jumelor {

// The text of a file in the code page, piece after piece: the same bytes LoadTextBlock gives whole,
// while holding no more than a piece of the file and what the reader has not used yet. The file is read
// with ordinary reads, shared with other programs as LoadTextBlock shares it.
class TTextReader {
public:
  static constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

  // Opens the file; throws EFileError. The first `storedBytes` bytes as stored are kept (Stored()).
  TTextReader(const std::string& path, const CodePage& cp, std::size_t storedBytes = 0,
              std::size_t pieceBytes = kPieceBytes);
  ~TTextReader();
  TTextReader(const TTextReader&) = delete;
  TTextReader& operator=(const TTextReader&) = delete;

  enum class TStep {
    More,   // more text may follow
    End,    // the text is complete
    Again,  // an unmarked text turned out not to be UTF-8: everything given so far is to be dropped,
            // and the text comes again from its start, read as 8-bit text
  };
  // Reads on: the next decoded text goes to `out` from `at`, which ends there (`out`'s first `at` bytes
  // are left as they are). Text that comes whole (UTF-16 or UTF-32, a code page without byte tables, a
  // pipe or a device) is given in Whole() instead, with End. Throws EFileError when the file cannot be
  // read.
  TStep Next(TPodArray<char>& out, std::size_t at);

  const std::string& Stored() const noexcept { return stored_; }
  // The size of the file when opened, or 0 when it is not a regular file.
  std::size_t FileSize() const noexcept { return size_; }
  const TextBlock& Whole() const noexcept { return whole_; }

private:
  enum class TMode { Start, Guess, Marked, Bytes8, Done };
  TStep Decode(TPodArray<char>& out, std::size_t from, bool eof);

  std::string path_;
  const CodePage& cp_;
  std::size_t storedBytes_;
  std::size_t piece_;
  std::unique_ptr<os::InputFile> file_;
  std::uint64_t offset_ = 0;
  std::size_t size_ = 0;
  TMode mode_ = TMode::Start;
  std::string stored_;
  std::string pending_;  // read but not decoded: the start of a character the next piece ends
  TextBlock whole_;
};

}  // namespace jumelor
