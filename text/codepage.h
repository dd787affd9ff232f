// The system's 8-bit code page and the conversions between it, UTF-8 and other named encodings.
//
// Encoding names follow one scheme: "utf8" for UTF-8, "cp" and the Windows code page number for an
// 8-bit code page ("cp1252", "cp28605" for ISO-8859-15), "ISO-8859-1" as GuessTextEncoding gives it.
// Names are compared lower-cased with every "-" removed, and "ansi" stands for the system code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jumelor {

namespace os {
struct TAsciiKeys;
}

// The byte tables of an 8-bit code page whose bytes 00..7F are ASCII.
struct SingleByteTable {
  // Character of each byte; U+FFFD for a byte the code page leaves undefined.
  char32_t ToUnicode[256];
  // Byte of each character of the Basic Multilingual Plane, -1 when the code page lacks it. Built only
  // from round-trip mappings, so no character ever turns into a look-alike.
  std::vector<std::int16_t> FromBmp;
  // One byte per class of bytes equal under case folding (the folded letter itself when the code page
  // has it); an undefined byte is its own class.
  unsigned char KeyByte[256];

  // The byte for `c`, or "?" when the code page lacks it.
  unsigned char Encode(char32_t c) const noexcept {
    if (c < 0x10000) {
      std::int16_t b = FromBmp[c];
      if (b >= 0) return static_cast<unsigned char>(b);
    }
    return '?';
  }
};

class CodePage {
public:
  // The code page named `name` ("utf8", "cp1252", "ISO-8859-15", ...). Throws std::invalid_argument
  // when no converter knows it. "ISO-8859-1" (also "latin1") gives the Windows-1252 table, the decoding
  // Windows exports labelled that way need; the strict ISO-8859-1 is "cp28591".
  static std::shared_ptr<const CodePage> Create(std::string_view name);
  // The code page of a system codeset (os::SystemCodeset): UTF-8 and ASCII (the C locale) give "utf8";
  // so does a codeset without an 8-bit table here (a multi-byte Asian codeset, say).
  static std::shared_ptr<const CodePage> FromCodeset(std::string_view codeset);

  virtual ~CodePage() = default;

  // Canonical name, as SystemTextEncoding answers it: "utf8" or "cp<number>".
  virtual const std::string& Name() const = 0;
  bool IsUtf8() const { return Name() == "utf8"; }

  // UTF-8 to this code page, no best-fit: malformed sequences, overlong forms, encoded surrogates,
  // U+FFFE, U+FFFF and values above U+10FFFF give "?", and so does a character the code page lacks.
  virtual std::string FromUtf8(std::string_view utf8) const = 0;
  // The same, converting `text` in place (the result is never longer than the UTF-8 it comes from).
  void FromUtf8InPlace(std::string& text) const;
  // The same on the `n` bytes at `text`; answers the length of the result, written from `text` on.
  virtual std::size_t FromUtf8InPlace(char* text, std::size_t n) const;
  // This code page to UTF-8, for showing data text in messages.
  virtual std::string ToUtf8(std::string_view bytes) const = 0;
  // Data text (a file name, a configured name) as a message shows it: well-formed UTF-8 whatever the
  // bytes, each letter of the code page as itself, anything undecodable as "?".
  std::string ForMessage(std::string_view data) const { return IsUtf8() ? FromUtf8(data) : ToUtf8(data); }

  // The byte tables when this is an 8-bit code page; nullptr for UTF-8.
  virtual const SingleByteTable* Sbcs() const noexcept { return nullptr; }
  // The key byte of every byte when texts compare byte by byte through them (SameText(a, b) exactly when
  // a and b have the same length and the same key bytes); nullptr when the comparison is not made byte
  // by byte (UTF-8, or a system comparison that equates "ß" with "ss").
  virtual const unsigned char* KeyBytes() const noexcept { return nullptr; }
  // The keys of plain ASCII texts, when the system's comparison gives them simply (see os::TAsciiKeys);
  // nullptr otherwise.
  virtual const os::TAsciiKeys* AsciiKeys() const { return nullptr; }

  // Case-insensitive equality of two texts read in this code page, in the user's locale: the system's
  // own comparison where it has one (Windows), otherwise each character compared by its Unicode case
  // folding. Either way "é" equals "É" while "e" does not equal "é".
  virtual bool SameText(std::string_view a, std::string_view b) const;
  // A key such that SameText(a, b) exactly when LookupKey(a) == LookupKey(b).
  virtual std::string LookupKey(std::string_view text) const = 0;
};

// The code page of the running system, worked out once (see os::SystemCodeset).
const CodePage& SystemCodePage();
// Name of the system's text encoding: "utf8" or "cp<number>".
std::string SystemTextEncoding();

// True when `bytes`, from its first byte on, splits entirely into bytes 00-7F and complete UTF-8
// sequences (lead C0-DF + 1, E0-EF + 2, F0-F7 + 3 continuation bytes 80-BF; overlong forms and
// surrogates are not rejected).
bool LooksLikeUtf8(std::string_view bytes) noexcept;

// Probable encoding of unmarked bytes: "" when empty, "utf8" when LooksLikeUtf8, otherwise the system's
// encoding, or "ISO-8859-1" when that is "utf8".
std::string GuessTextEncoding(std::string_view bytes, const CodePage& sys);

// Converts between two named encodings. Equal names (after normalising) and names no converter knows
// return the text unchanged. "ISO-8859-1" is decoded with the Windows-1252 table, so the letters and
// signs a Windows export holds in 80-9F (œ, Œ, €, typographic quotes) survive.
std::string ConvertTextEncoding(std::string_view text, std::string_view from, std::string_view to,
                                const CodePage& sys);

// A file name as a message shows it: well-formed UTF-8 whatever its bytes. File names are data text in
// `cp` where the system hands them over as bytes (Linux), UTF-8 where it does not (Windows).
std::string FileNameForMessage(std::string_view path, const CodePage& cp);

// UTF-8 text to the system's 8-bit code page (see CodePage::FromUtf8).
std::string Utf8ToSystemCodePage(std::string_view utf8, const CodePage& sys);

}  // namespace jumelor
