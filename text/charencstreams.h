// A memory stream that knows the encoding of its content: it finds it from a byte-order mark or from
// the pattern of zero bytes, hands the content out as UTF-8 and takes UTF-8 in. The loads take the
// fast road of text/decode.h, which gives the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"

namespace jumelor {

enum TEncodingKind : std::int32_t {
  ekUtf8 = 0,
  ekAnsi = 1,
  ekUtf16BE = 2,
  ekUtf16LE = 3,
  ekUtf32BE = 4,
  ekUtf32LE = 5,
};

inline constexpr std::string_view Utf8Bom{"\xEF\xBB\xBF", 3};
inline constexpr std::string_view Utf16BeBom{"\xFE\xFF", 2};
inline constexpr std::string_view Utf16LeBom{"\xFF\xFE", 2};
inline constexpr std::string_view Utf32BeBom{"\x00\x00\xFE\xFF", 4};
inline constexpr std::string_view Utf32LeBom{"\xFF\xFE\x00\x00", 4};

using TUArr = std::vector<std::uint32_t>;

// How many bytes from the start the zero bytes are looked for in, when the content has no mark.
inline constexpr std::size_t kKindSampleBytes = 2048;

struct TDetectedKind {
  TEncodingKind Kind;
  bool Bom;  // the content starts with the mark of its kind
};
// The kind of `content`: the marks first (EF BB BF, FF FE 00 00, 00 00 FE FF, FF FE, FE FF, in that
// order), otherwise the zero bytes among its first kKindSampleBytes bytes: a pair of them means UTF-32,
// a single one UTF-16, none UTF-8 on a UTF-8 system (`cp`) and ekAnsi on another. The one rule both the
// stream (TUniStream::DetectKind) and the loads' fast road (text/decode.h) go by.
TDetectedKind DetectEncodingKind(std::string_view content, const CodePage& cp);

// A growable block of bytes with a size and a current position.
class TMemoryStream {
public:
  virtual ~TMemoryStream() = default;

  const char* Memory() const noexcept { return data_.data(); }
  char* Memory() noexcept { return data_.data(); }
  std::int64_t Size() const noexcept { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size);
  std::int64_t Position() const noexcept { return position_; }
  void SetPosition(std::int64_t position) noexcept { position_ = position; }
  // Reads up to `count` bytes at the position; answers how many were read and advances.
  std::int64_t Read(void* buffer, std::int64_t count);
  // Writes `count` bytes at the position, growing the content as needed.
  void Write(const void* buffer, std::int64_t count);
  // Fills the content from the file (read shared with other readers). Throws EFileError.
  void LoadFromFile(const std::string& path);
  // Writes the content to the file, replacing it only once complete. Throws EFileError.
  void SaveToFile(const std::string& path) const;
  // The whole content; a caller that is done with the stream may take it.
  std::string& Bytes() noexcept { return data_; }

private:
  std::string data_;
  std::int64_t position_ = 0;
};

class TUniStream : public TMemoryStream {
public:
  // `cp` stands for the system's code page; tests pass another.
  explicit TUniStream(const CodePage& cp);
  ~TUniStream() override = default;

  // The kind of the content; detects it first while it is not known (whatever KindFixed says).
  TEncodingKind GetKind();
  // Kind := kind and it is known; ekAnsi also clears BomPresent.
  void SetKind(TEncodingKind kind);
  // Length of the mark the content starts with (0 without one, or for ekAnsi); detects the kind first
  // while it is not known.
  std::int64_t BomLength();
  // Sets Kind, BomPresent and KindKnown from the content by DetectEncodingKind. The position is left
  // at 0 after a mark, otherwise after the bytes looked at.
  void DetectKind();
  // The whole content as UTF-8. 8-bit and UTF-16 text ends at its first zero byte or unit; UTF-32 text
  // has no such stop. A lone surrogate becomes "?", and so does a UTF-32 unit above U+10FFFF. UTF-8
  // content is passed on unchecked. Never reads outside the content.
  virtual std::string GetUtf8Text();
  // Replaces the content by `utf8` in the encoding Kind names, after the mark when BomPresent; the
  // position is left at the end. While the kind is not known, it is taken as it stands.
  virtual void SetUtf8Text(std::string_view utf8);

  bool KindFixed = false;   // the caller fixed the kind: GetUtf8Text neither detects nor guesses
  bool BomPresent = true;   // the content starts (or is to start) with the mark of its kind
  bool KindKnown = false;   // Kind is valid
  TEncodingKind Kind = ekUtf8;

protected:
  const CodePage& cp_;
};

class TCharEncStream : public TUniStream {
public:
  explicit TCharEncStream(const CodePage& cp);
  ~TCharEncStream() override = default;

  // As TUniStream's, and 8-bit content (ekAnsi, or unmarked UTF-8 without zero bytes in its sample)
  // is guessed (unless KindFixed) and, when it is not UTF-8, converted from AnsiEncoding.
  std::string GetUtf8Text() override;
  // For ekAnsi content the text is first converted to AnsiEncoding (an empty or unknown name leaves
  // it as it is), and no mark is written.
  void SetUtf8Text(std::string_view utf8) override;

  std::string AnsiEncoding;  // "utf8", "cp1252", "ISO-8859-1", ... as GuessTextEncoding names it
};

}  // namespace jumelor
