#include "text/charencstreams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "text/fileio.h"
#include "text/utf.h"

namespace jumelor {

namespace {

std::int64_t MarkLength(TEncodingKind kind) {
  switch (kind) {
    case ekUtf8: return 3;
    case ekAnsi: return 0;
    case ekUtf16BE:
    case ekUtf16LE: return 2;
    case ekUtf32BE:
    case ekUtf32LE: return 4;
  }
  return 0;
}

std::string_view Mark(TEncodingKind kind) {
  switch (kind) {
    case ekUtf8: return Utf8Bom;
    case ekAnsi: return {};
    case ekUtf16BE: return Utf16BeBom;
    case ekUtf16LE: return Utf16LeBom;
    case ekUtf32BE: return Utf32BeBom;
    case ekUtf32LE: return Utf32LeBom;
  }
  return {};
}

inline unsigned char Byte(const char* p, std::size_t i) { return static_cast<unsigned char>(p[i]); }

// UTF-16 units to UTF-8; a surrogate pair becomes one 4-byte sequence, a lone surrogate "?".
std::string Utf16ToUtf8(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  char buf[4];
  // i advances a second time when a pair is combined, so the low half is not seen again as a lone
  // surrogate.
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (utf::IsHighSurrogate(u) && i + 1 < units.size() && utf::IsLowSurrogate(units[i + 1])) {
      u = utf::Combine(u, units[i + 1]);
      ++i;
    } else if (utf::IsHighSurrogate(u) || utf::IsLowSurrogate(u)) {
      u = '?';
    }
    char* e = utf::Put(buf, u);
    out.append(buf, static_cast<std::size_t>(e - buf));
  }
  return out;
}

// UTF-8 to UTF-16 units; bytes that form no character give "?" each time.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string units;
  // Enough for any input: a 4-byte sequence gives two units, and shorter ones or invalid steps
  // give one.
  units.reserve(text.size());
  auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    utf::Step s = utf::DecodeStep(p, end);
    // Moves on for invalid steps too; the loop ends only because s.Len is at least 1.
    p += s.Len;
    if (!s.Valid) {
      units += u'?';
    } else if (s.Char >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give D83D, the lower ten 0x200 give
      // DE00.
      units += static_cast<char16_t>(0xD800 + ((s.Char - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((s.Char - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(s.Char);
    }
  }
  return units;
}

}  // namespace

TDetectedKind DetectEncodingKind(std::string_view content, const CodePage& cp) {
  // FF FE opens both little-endian marks: the longer one is tried first.
  for (TEncodingKind k : {ekUtf8, ekUtf32LE, ekUtf32BE, ekUtf16LE, ekUtf16BE})
    if (content.starts_with(Mark(k))) return {k, true};
  const std::string_view sample = content.substr(0, kKindSampleBytes);
  // Where the first pair of zero bytes, or else the first zero byte, lies (counted from 1) tells the
  // byte order.
  if (const std::size_t pair = sample.find(std::string_view("\0\0", 2)); pair != std::string_view::npos)
    return {((pair + 1) / 2) % 2 == 1 ? ekUtf32LE : ekUtf32BE, false};
  if (const std::size_t zero = sample.find('\0'); zero != std::string_view::npos)
    return {(zero + 1) % 2 == 1 ? ekUtf16BE : ekUtf16LE, false};
  return {cp.IsUtf8() ? ekUtf8 : ekAnsi, false};
}

// ---------------------------------------------------------------------------------------------------
// TMemoryStream

void TMemoryStream::SetSize(std::int64_t size) {
  // The position is left alone, so after shrinking it may lie past the end; Read then answers 0.
  if (size < 0) throw std::invalid_argument("negative stream size");
  data_.resize(static_cast<std::size_t>(size));
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  std::int64_t size = Size();
  if (count <= 0 || position_ < 0 || position_ >= size) return 0;
  // Compares against what remains rather than adding count to the position, so a huge count cannot
  // overflow.
  std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return;
  if (position_ < 0) throw std::invalid_argument("negative stream position");
  std::int64_t end = position_ + count;
  // A position beyond the end is allowed: resize fills the gap with zero bytes. Content is never
  // shortened here, which is why callers replacing it use SetSize first.
  if (end > Size()) data_.resize(static_cast<std::size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  // The kind flags of a derived stream are not reset: a kind already known is applied to the new
  // content until DetectKind runs again.
  data_ = ReadWholeFile(path);
  position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const { WriteWholeFileAtomically(path, data_); }

// ---------------------------------------------------------------------------------------------------
// TUniStream

TUniStream::TUniStream(const CodePage& cp) : cp_(cp) {
  KindKnown = false;
  BomPresent = true;
  KindFixed = false;
  Kind = cp_.IsUtf8() ? ekUtf8 : ekAnsi;
  SetPosition(0);
}

TEncodingKind TUniStream::GetKind() {
  if (!KindKnown) DetectKind();
  return Kind;
}

// Relabels without converting: the bytes stay as they are. For other kinds than ekAnsi, BomPresent
// keeps its earlier value.
void TUniStream::SetKind(TEncodingKind kind) {
  Kind = kind;
  KindKnown = true;
  if (kind == ekAnsi) BomPresent = false;
}

std::int64_t TUniStream::BomLength() {
  if (!KindKnown) DetectKind();
  if (!BomPresent) return 0;
  return MarkLength(Kind);
}

void TUniStream::DetectKind() {
  const TDetectedKind found = DetectEncodingKind(std::string_view(Memory(), static_cast<std::size_t>(Size())), cp_);
  Kind = found.Kind;
  BomPresent = found.Bom;
  KindKnown = true;
  SetPosition(found.Bom ? 0 : std::min<std::int64_t>(Size(), static_cast<std::int64_t>(kKindSampleBytes)));
}

std::string TUniStream::GetUtf8Text() {
  // With KindFixed set, Kind and BomPresent are used just as the caller left them, even if
  // KindKnown is false.
  if (!KindKnown && !KindFixed) DetectKind();
  SetPosition(0);
  const char* d = Memory();
  const auto size = static_cast<std::size_t>(Size());
  // Capped at the size, since BomPresent can be set by hand on content shorter than the mark; size
  // - from would otherwise wrap around.
  auto skip = [&](std::int64_t mark) { return BomPresent ? std::min(size, static_cast<std::size_t>(mark)) : 0; };

  std::string text;
  switch (Kind) {
    case ekAnsi:
    case ekUtf8: {
      std::size_t from = Kind == ekUtf8 ? skip(3) : 0;
      text.assign(d + from, size - from);
      break;
    }
    case ekUtf16BE:
    case ekUtf16LE: {
      std::size_t from = skip(2);
      // Rounds down, so an odd last byte is dropped: 7 bytes with a mark leave 5, which make 2
      // units.
      std::size_t count = (size - from) / 2;
      std::u16string units(count, u'\0');
      for (std::size_t i = 0; i < count; ++i) {
        unsigned char lo = Byte(d, from + 2 * i), hi = Byte(d, from + 2 * i + 1);
        if (Kind == ekUtf16BE) std::swap(lo, hi);
        units[i] = static_cast<char16_t>(lo | (hi << 8));
      }
      text = Utf16ToUtf8(units);
      break;
    }
    case ekUtf32BE:
    case ekUtf32LE: {
      std::size_t from = skip(4);
      std::size_t count = (size - from) / 4;
      TUArr arr(count);
      for (std::size_t i = 0; i < count; ++i) {
        unsigned char b[4] = {Byte(d, from + 4 * i), Byte(d, from + 4 * i + 1), Byte(d, from + 4 * i + 2),
                              Byte(d, from + 4 * i + 3)};
        if (Kind == ekUtf32BE) std::reverse(b, b + 4);
        arr[i] = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                 (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
      }
      // Going through UTF-16 lets Utf16ToUtf8 deal with surrogate values stored as 32-bit units: a
      // lone one becomes "?", two that form a pair are joined.
      std::u16string units;
      units.reserve(count);
      for (std::uint32_t c : arr) {
        if (c <= 0xFFFF) {
          units += static_cast<char16_t>(c);
        } else if (c <= 0x10FFFF) {
          units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
          units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          units += u'?';
        }
      }
      // UTF-32 text has no stop at a zero unit: every unit is decoded.
      return Utf16ToUtf8(units);
    }
  }
  // 8-bit and UTF-16 text ends at its first zero byte.
  std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void TUniStream::SetUtf8Text(std::string_view utf8) {
  // A kind not yet determined is taken as it stands (the construction's kind, with its mark).
  KindKnown = true;
  std::string text(utf8);  // the view may point into our own content
  SetPosition(0);
  const std::int64_t bom = BomLength();
  switch (Kind) {
    case ekAnsi:
      // Bytes go out unconverted; TCharEncStream has already turned them into AnsiEncoding when
      // the call comes through it.
      SetSize(static_cast<std::int64_t>(text.size()));
      Write(text.data(), static_cast<std::int64_t>(text.size()));
      break;
    case ekUtf8: {
      std::int64_t size = static_cast<std::int64_t>(text.size()) + bom;
      SetSize(size);
      if (BomPresent) Write(Utf8Bom.data(), 3);
      if (size > bom) Write(text.data(), static_cast<std::int64_t>(text.size()));
      break;
    }
    case ekUtf16BE:
    case ekUtf16LE: {
      std::u16string units = Utf8ToUtf16(text);
      std::int64_t size = 2 * static_cast<std::int64_t>(units.size()) + bom;
      // Sets the final size up front, cutting off any longer old content that Write would leave
      // behind.
      SetSize(size);
      if (BomPresent) Write(Mark(Kind).data(), 2);
      if (size > bom) {
        std::string bytes(2 * units.size(), '\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
          char lo = static_cast<char>(units[i] & 0xFF), hi = static_cast<char>(units[i] >> 8);
          if (Kind == ekUtf16BE) std::swap(lo, hi);
          bytes[2 * i] = lo;
          bytes[2 * i + 1] = hi;
        }
        Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      }
      break;
    }
    case ekUtf32BE:
    case ekUtf32LE: {
      std::u16string units = Utf8ToUtf16(text);
      TUArr points;
      points.reserve(units.size());
      // Joins pairs again so that a character beyond U+FFFF takes one 32-bit unit, not two; the
      // size is therefore computed from points, not units.
      for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (utf::IsHighSurrogate(u) && i + 1 < units.size() && utf::IsLowSurrogate(units[i + 1])) {
          u = utf::Combine(u, units[i + 1]);
          ++i;
        }
        points.push_back(static_cast<std::uint32_t>(u));
      }
      std::int64_t size = 4 * static_cast<std::int64_t>(points.size()) + bom;
      SetSize(size);
      if (BomPresent) Write(Mark(Kind).data(), 4);
      if (size > bom) {
        std::string bytes(4 * points.size(), '\0');
        for (std::size_t i = 0; i < points.size(); ++i) {
          char b[4] = {static_cast<char>(points[i] & 0xFF), static_cast<char>((points[i] >> 8) & 0xFF),
                       static_cast<char>((points[i] >> 16) & 0xFF), static_cast<char>(points[i] >> 24)};
          // b is built low byte first, whatever the machine's own order, and turned round for
          // big-endian.
          if (Kind == ekUtf32BE) std::reverse(b, b + 4);
          std::memcpy(&bytes[4 * i], b, 4);
        }
        Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      }
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// TCharEncStream

TCharEncStream::TCharEncStream(const CodePage& cp) : TUniStream(cp) {}

std::string TCharEncStream::GetUtf8Text() {
  std::string text = TUniStream::GetUtf8Text();
  TEncodingKind kind = GetKind();
  // Marked UTF-8 and the wider kinds are already decoded; only 8-bit text without a mark is still
  // in doubt.
  if (kind == ekAnsi || (kind == ekUtf8 && !BomPresent)) {
    if (!KindFixed) AnsiEncoding = GuessTextEncoding(text, cp_);
    // A lone byte E9 is not valid UTF-8: under a UTF-8 system page the guess is ISO-8859-1 and the
    // text becomes C3 A9. The kind turns to ekAnsi and AnsiEncoding is kept, so a later
    // SetUtf8Text writes the same encoding back.
    if (AnsiEncoding != "utf8") {
      SetKind(ekAnsi);
      text = ConvertTextEncoding(text, AnsiEncoding, "utf8", cp_);
    }
  }
  return text;
}

void TCharEncStream::SetUtf8Text(std::string_view utf8) {
  std::string text(utf8);
  // GetKind detects from the old content if the kind is unknown, so an unmarked or empty stream
  // gets BomPresent false here, before the base class writes.
  if (GetKind() == ekAnsi) {
    text = ConvertTextEncoding(text, "utf8", AnsiEncoding, cp_);
    BomPresent = false;
    KindKnown = true;
  }
  TUniStream::SetUtf8Text(text);
}

}  // namespace jumelor
