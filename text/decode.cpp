#include "text/decode.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/bigbuffer.h"
#include "base/phases.h"
#include "text/charencstreams.h"
#include "text/fileio.h"
#include "text/scan.h"
#include "text/utf.h"

namespace jumelor {

// The same text as the stream road, in the code page, converted in place where it cannot grow.

namespace {

constexpr char32_t kBad = 0xFFFFFFFF;  // stands for one "?"

// Calls emit for every character of `count` UTF-32 units read by `unit` (kBad for one "?"); every
// unit is read, with no stop at zero. Units that are surrogate values
// go through UTF-16 as they stand, so a high one followed by a low one still makes a pair.
template <class Unit, class Emit>
void EachUtf32Char(std::size_t count, Unit unit, Emit emit) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = unit(i);
    if (c > 0x10FFFF) {
      emit(kBad);
    } else if (c < 0xD800 || c > 0xDFFF) {
      emit(c);
    } else if (utf::IsHighSurrogate(c) && i + 1 < count && utf::IsLowSurrogate(unit(i + 1))) {
      emit(utf::Combine(c, unit(i + 1)));
      ++i;
    } else {
      emit(kBad);
    }
  }
}

// Characters to the code page, as Utf8ToSystemCodePage treats them once they are UTF-8.
template <class Walk>
std::string CharsToCodePage(std::string& bytes, const CodePage& cp, Walk walk) {
  if (const SingleByteTable* t = cp.Sbcs()) {
    // One byte per character from at least two bytes read: safe in place.
    std::size_t w = 0;
    char* out = bytes.data();
    walk([&](char32_t c) { out[w++] = static_cast<char>(c == kBad ? '?' : t->Encode(c)); });
    bytes.resize(w);
    return std::move(bytes);
  }
  std::size_t length = 0;
  walk([&](char32_t c) {
    length += (c == kBad || c == 0xFFFE || c == 0xFFFF) ? 1 : utf::Utf8Length(c);
  });
  std::string out = BigString(length);
  char* w = out.data();
  walk([&](char32_t c) {
    if (c == kBad || c == 0xFFFE || c == 0xFFFF) *w++ = '?';
    else w = utf::Put(w, c);
  });
  return out;
}

// UTF-16 straight into the code page, as the stream road would give it: ASCII runs are copied eight
// units at a time; a pair is one character, a lone surrogate "?", and the text ends at a zero unit.
template <bool BigEndian>
std::string Utf16ToCodePage(std::string& bytes, std::size_t skip, const CodePage& cp) {
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data()) + skip;
  const std::size_t count = (bytes.size() - skip) / 2;
  auto unit = [from](std::size_t i) -> char32_t {
    return BigEndian ? static_cast<char32_t>((from[2 * i] << 8) | from[2 * i + 1])
                     : static_cast<char32_t>(from[2 * i] | (from[2 * i + 1] << 8));
  };
  // Calls run(i, k) for k ASCII units from i, one(c) for any other character; stops at a zero unit.
  auto walk = [&](auto run, auto one) {
    std::size_t i = 0;
    while (i < count) {
      std::size_t k = run(i);
      i += k;
      if (i == count) return;
      char32_t u = unit(i);
      if (u == 0) return;
      if (u < 0x80) {
        one(u);
        ++i;
      } else if (u < 0xD800 || u > 0xDFFF) {
        one(u);
        ++i;
      } else if (utf::IsHighSurrogate(u) && i + 1 < count && utf::IsLowSurrogate(unit(i + 1))) {
        one(utf::Combine(u, unit(i + 1)));
        i += 2;
      } else {
        one(kBad);
        ++i;
      }
    }
  };
  if (const SingleByteTable* t = cp.Sbcs()) {
    // One byte per unit read at most: safe in place.
    char* out = bytes.data();
    std::size_t w = 0;
    walk([&](std::size_t i) {
          std::size_t k = scan::AsciiUnits<BigEndian>(from + 2 * i, count - i, out + w);
          w += k;
          return k;
        },
        [&](char32_t c) { out[w++] = static_cast<char>(c == kBad ? '?' : t->Encode(c)); });
    bytes.resize(w);
    return std::move(bytes);
  }
  std::size_t length = 0;
  walk([&](std::size_t i) {
        std::size_t k = scan::AsciiUnits<BigEndian>(from + 2 * i, count - i, nullptr);
        length += k;
        return k;
      },
      [&](char32_t c) { length += (c == kBad || c == 0xFFFE || c == 0xFFFF) ? 1 : utf::Utf8Length(c); });
  std::string out = BigString(length);
  char* w = out.data();
  walk([&](std::size_t i) {
        std::size_t k = scan::AsciiUnits<BigEndian>(from + 2 * i, count - i, w);
        w += k;
        return k;
      },
      [&](char32_t c) {
        if (c == kBad || c == 0xFFFE || c == 0xFFFF) *w++ = '?';
        else w = utf::Put(w, c);
      });
  return out;
}

void CutAtZero(std::string& text) {
  if (const void* z = std::memchr(text.data(), 0, text.size()))
    text.resize(static_cast<std::size_t>(static_cast<const char*>(z) - text.data()));
}


// What one pass over unmarked 8-bit content tells, up to its first zero byte (where the text ends).
struct Utf8Scan {
  std::size_t End;  // position of the first zero byte, or the size
  bool Loose;       // GuessTextEncoding would say "utf8"
  bool Clean;       // and Utf8ToSystemCodePage on UTF-8 would change nothing
};

// The first thing that ends the reading of unmarked 8-bit content as UTF-8: a zero byte, where the text
// ends, or a sequence that breaks UTF-8, after which the whole content is taken as 8-bit text.
enum class TUtf8Stop { None, Zero, Broken };
struct Utf8Event {
  std::size_t At;  // where it is; the size for None
  TUtf8Stop Stop;
  bool Clean;      // no sequence before it that Utf8ToSystemCodePage would change
};

Utf8Event FirstUtf8Event(const unsigned char* d, std::size_t n) {
  bool clean = true;
  std::size_t i = 0;
  while (i < n) {
    i += scan::PlainAscii(d + i, n - i);
    if (i == n) break;
    unsigned char b = d[i];
    if (b == 0) return {i, TUtf8Stop::Zero, clean};
    if (b < 0x80) {
      ++i;
      continue;
    }
    utf::Step s = utf::DecodeStep(d + i, d + n);
    if (!s.Valid) {
      std::size_t need = (b >= 0xC0 && b <= 0xDF) ? 1 : (b >= 0xE0 && b <= 0xEF) ? 2 : (b >= 0xF0 && b <= 0xF7) ? 3 : 0;
      if (need == 0 || s.Len != need + 1) return {i, TUtf8Stop::Broken, false};
      clean = false;  // complete but no character: overlong, surrogate, above U+10FFFF
    } else if (s.Char == 0xFFFE || s.Char == 0xFFFF) {
      clean = false;
    }
    i += s.Len;
  }
  return {n, TUtf8Stop::None, clean};
}

std::size_t FirstZero(const unsigned char* d, std::size_t from, std::size_t n) {
  const void* z = std::memchr(d + from, 0, n - from);
  return z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - d) : n;
}

Utf8Scan ScanUtf8(const unsigned char* d, std::size_t n) {
  const Utf8Event e = FirstUtf8Event(d, n);
  if (e.Stop == TUtf8Stop::Broken) return {FirstZero(d, e.At, n), false, false};
  return {e.At, true, e.Clean};
}

// Each byte of the code page `t` as it comes back through UTF-8 (bytes it leaves undefined, or cannot
// give back, become "?"); whether every byte comes back as itself.
bool RoundTripMap(const SingleByteTable& t, unsigned char (&map)[256]) {
  bool identity = true;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = t.ToUnicode[b];
    map[b] = (c == 0xFFFE || c == 0xFFFF) ? static_cast<unsigned char>('?') : t.Encode(c);
    identity = identity && map[b] == b;
  }
  return identity;
}

// 8-bit text to UTF-8 through the table; ASCII runs are found and copied in bulk.
std::string SingleByteToUtf8(const std::string& bytes, const SingleByteTable& t) {
  unsigned char length[256];
  for (int b = 0; b < 256; ++b) length[b] = static_cast<unsigned char>(utf::Utf8Length(t.ToUnicode[b]));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t total = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t k = scan::Ascii(p + i, n - i);
    total += k;
    i += k;
    if (i < n) total += length[p[i++]];
  }
  std::string out = BigString(total);
  char* w = out.data();
  for (std::size_t i = 0; i < n;) {
    std::size_t k = scan::Ascii(p + i, n - i);
    std::memcpy(w, p + i, k);
    w += k;
    i += k;
    if (i < n) w = utf::Put(w, t.ToUnicode[p[i++]]);
  }
  return out;
}

}  // namespace

std::string DecodeToCodePage(std::string bytes, const CodePage& cp) {
  if (!cp.IsUtf8() && cp.Sbcs() == nullptr) {
    // A code page without byte tables: the stream road itself.
    TCharEncStream stream(cp);
    stream.Bytes() = std::move(bytes);
    return Utf8ToSystemCodePage(stream.GetUtf8Text(), cp);
  }
  const std::size_t n = bytes.size();
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto [kind, bom] = DetectEncodingKind(bytes, cp);

  switch (kind) {
    case ekUtf8:
    case ekAnsi: {
      if (bom) {
        bytes.erase(0, 3);
        CutAtZero(bytes);
        cp.FromUtf8InPlace(bytes);
        return bytes;
      }
      Utf8Scan scan = ScanUtf8(d, n);
      bytes.resize(scan.End);
      if (scan.Loose) {
        if (!scan.Clean || !cp.IsUtf8()) cp.FromUtf8InPlace(bytes);
        return bytes;
      }
      if (cp.IsUtf8()) {
        // Guessed "ISO-8859-1", read with the Windows-1252 table; its UTF-8 needs no further check.
        return SingleByteToUtf8(bytes, *CodePage::Create("ISO-8859-1")->Sbcs());
      }
      // Guessed as the system's own code page: through UTF-8 and back, byte by byte.
      const SingleByteTable* t = cp.Sbcs();
      unsigned char map[256];
      const bool identity = RoundTripMap(*t, map);
      if (!identity)
        for (char& ch : bytes) ch = static_cast<char>(map[static_cast<unsigned char>(ch)]);
      return bytes;
    }
    case ekUtf16BE:
      return Utf16ToCodePage<true>(bytes, bom ? 2 : 0, cp);
    case ekUtf16LE:
      return Utf16ToCodePage<false>(bytes, bom ? 2 : 0, cp);
    case ekUtf32BE:
    case ekUtf32LE: {
      const unsigned char* from = d + (bom ? 4 : 0);
      std::size_t count = (n - (bom ? 4 : 0)) / 4;
      if (kind == ekUtf32LE) {
        auto unit = [from](std::size_t i) -> char32_t {
          return static_cast<char32_t>(from[4 * i]) | (static_cast<char32_t>(from[4 * i + 1]) << 8) |
                 (static_cast<char32_t>(from[4 * i + 2]) << 16) | (static_cast<char32_t>(from[4 * i + 3]) << 24);
        };
        return CharsToCodePage(bytes, cp, [&](auto emit) { EachUtf32Char(count, unit, emit); });
      }
      auto unit = [from](std::size_t i) -> char32_t {
        return (static_cast<char32_t>(from[4 * i]) << 24) | (static_cast<char32_t>(from[4 * i + 1]) << 16) |
               (static_cast<char32_t>(from[4 * i + 2]) << 8) | static_cast<char32_t>(from[4 * i + 3]);
      };
      return CharsToCodePage(bytes, cp, [&](auto emit) { EachUtf32Char(count, unit, emit); });
    }
  }
  return bytes;
}

// ---------------------------------------------------------------------------------------------------
// The road of the loads: the file read straight into the block that becomes its text, decoded there.

namespace {

// Cut points of `n` bytes into about `parts` pieces, each cut on a byte below 0x80: no UTF-8 sequence
// runs across it, whatever the bytes around it. Starts with 0, ends with n.
std::vector<std::size_t> AsciiCuts(const unsigned char* d, std::size_t n, std::size_t parts) {
  std::vector<std::size_t> cuts{0};
  for (std::size_t j = 1; j < parts; ++j) {
    std::size_t at = std::max(cuts.back(), n / parts * j);
    while (at < n && d[at] >= 0x80) ++at;
    if (at > cuts.back() && at < n) cuts.push_back(at);
  }
  cuts.push_back(n);
  return cuts;
}

// ScanUtf8 of the whole, its pieces read at once.
Utf8Scan ScanUtf8InPieces(const unsigned char* d, std::size_t n, const TPieces& pieces) {
  const std::vector<std::size_t> cuts = AsciiCuts(d, n, pieces.For(n));
  const std::size_t parts = cuts.size() - 1;
  if (parts == 1) return ScanUtf8(d, n);
  std::vector<Utf8Event> events(parts);
  InParallel(parts, [&](std::size_t j) { events[j] = FirstUtf8Event(d + cuts[j], cuts[j + 1] - cuts[j]); });
  bool clean = true;
  for (std::size_t j = 0; j < parts; ++j) {
    const Utf8Event& e = events[j];
    clean = clean && e.Clean;
    if (e.Stop == TUtf8Stop::Zero) return {cuts[j] + e.At, true, clean};
    if (e.Stop == TUtf8Stop::Broken) return {FirstZero(d, cuts[j] + e.At, n), false, false};
  }
  return {n, true, clean};
}

// cp.FromUtf8InPlace on the `n` bytes at d, its pieces converted at once, then put end to end.
std::size_t FromUtf8InPieces(const CodePage& cp, char* d, std::size_t n, const TPieces& pieces) {
  const std::vector<std::size_t> cuts = AsciiCuts(reinterpret_cast<const unsigned char*>(d), n, pieces.For(n));
  const std::size_t parts = cuts.size() - 1;
  std::vector<std::size_t> lengths(parts);
  InParallel(parts, [&](std::size_t j) { lengths[j] = cp.FromUtf8InPlace(d + cuts[j], cuts[j + 1] - cuts[j]); });
  std::size_t w = lengths[0];
  for (std::size_t j = 1; j < parts; ++j) {
    if (w != cuts[j]) std::memmove(d + w, d + cuts[j], lengths[j]);
    w += lengths[j];
  }
  return w;
}

// The start of the run of bytes below 0x80 that ends at p + i.
std::size_t AsciiRunBackward(const unsigned char* p, std::size_t i) noexcept {
#if defined(__SSE2__)
  while (i >= 16) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 16))));
    if (mask) return i - 16 + static_cast<std::size_t>(32 - __builtin_clz(mask));
    i -= 16;
  }
#endif
  while (i > 0 && p[i - 1] < 0x80) --i;
  return i;
}

// The UTF-8 of every byte as the table GuessTextEncoding's "ISO-8859-1" names reads it.
struct TLatin1 {
  unsigned char Length[256];
  char Bytes[256][4];
  TLatin1() {
    const SingleByteTable& t = *CodePage::Create("ISO-8859-1")->Sbcs();
    for (int b = 0; b < 256; ++b) {
      const char* end = utf::Put(Bytes[b], t.ToUnicode[b]);
      Length[b] = static_cast<unsigned char>(end - Bytes[b]);
    }
  }
  std::size_t Converted(const unsigned char* p, std::size_t n) const noexcept {
    std::size_t total = 0;
    for (std::size_t i = 0; i < n;) {
      const std::size_t k = scan::Ascii(p + i, n - i);
      total += k;
      i += k;
      if (i < n) total += Length[p[i++]];
    }
    return total;
  }
  // Converts the `n` bytes at `from` from the last to the first, writing their UTF-8 so that it ends
  // at `d + w`; answers where it starts. `from` may lie in `d` at or below where each byte's UTF-8 goes.
  std::size_t Backwards(const unsigned char* from, std::size_t n, char* d, std::size_t w) const noexcept {
    for (std::size_t i = n; i > 0;) {
      const std::size_t run = AsciiRunBackward(from, i);
      w -= i - run;
      std::memmove(d + w, from + run, i - run);
      i = run;
      if (i == 0) break;
      const unsigned char b = from[--i];
      w -= Length[b];
      std::memcpy(d + w, Bytes[b], Length[b]);
    }
    return w;
  }
};

// Unmarked 8-bit text that is not UTF-8, on a UTF-8 system: read with the table GuessTextEncoding's
// "ISO-8859-1" names, each byte from 0x80 becoming its character in UTF-8, as SingleByteToUtf8 does.
// The text grows: converted from its end backwards, in place, no byte's UTF-8 overtakes what is still
// to read. In pieces at once: piece k's UTF-8 goes from where the UTF-8 of the pieces before it ends,
// past its own start, over the first bytes of the pieces after it; so each piece first sets aside its
// bytes that lie below where its UTF-8 will start, and reads them there.
void Latin1ToUtf8InPlace(TText& text, std::size_t n, const TPieces& pieces) {
  static const TLatin1 latin1;
  const std::size_t parts = std::max<std::size_t>(1, std::min(pieces.For(n), n));
  std::vector<std::size_t> from(parts + 1), to(parts + 1, 0);
  for (std::size_t j = 0; j <= parts; ++j) from[j] = j == parts ? n : n / parts * j;
  InParallel(parts, [&](std::size_t j) {
    to[j + 1] = latin1.Converted(reinterpret_cast<const unsigned char*>(text.Room()) + from[j], from[j + 1] - from[j]);
  });
  for (std::size_t j = 0; j < parts; ++j) to[j + 1] += to[j];
  const std::size_t total = to[parts];
  // Too little room after the text: it moves once, to a block big enough.
  if (total > text.Capacity()) text.Grow(total, n);
  char* d = text.Room();
  std::vector<std::string> aside(parts);
  InParallel(parts, [&](std::size_t j) {
    aside[j].assign(d + from[j], std::min(to[j], from[j + 1]) - from[j]);
  });
  InParallel(parts, [&](std::size_t j) {
    const std::size_t kept = aside[j].size();
    const std::size_t w = latin1.Backwards(reinterpret_cast<const unsigned char*>(d) + from[j] + kept,
                                           from[j + 1] - from[j] - kept, d, to[j + 1]);
    latin1.Backwards(reinterpret_cast<const unsigned char*>(aside[j].data()), kept, d, w);
  });
  text.Seal(0, total);
}

// Unmarked 8-bit text that is not UTF-8, on a system of an 8-bit code page: through UTF-8 and back,
// byte by byte (bytes the code page leaves undefined, or cannot give back, become "?").
void SystemBytesInPieces(const CodePage& cp, char* d, std::size_t n, const TPieces& pieces) {
  const SingleByteTable* t = cp.Sbcs();
  unsigned char map[256];
  const bool identity = RoundTripMap(*t, map);
  if (identity) return;
  const std::size_t parts = pieces.For(n);
  InParallel(parts, [&](std::size_t j) {
    for (std::size_t i = n / parts * j, end = j + 1 == parts ? n : n / parts * (j + 1); i < end; ++i)
      d[i] = static_cast<char>(map[static_cast<unsigned char>(d[i])]);
  });
}

[[noreturn]] void ReadFailed(const std::string& path, const os::Error& e) { ThrowReadError(path, e); }

// Every byte of the file, straight into the room of a new text, with an eighth more room after them
// for a text that grows when decoded. A regular file is read in pieces at once; a file that grows
// while read, a pipe or a device is read on to its end.
std::shared_ptr<TText> ReadIntoText(const std::string& path, std::size_t& n, const TPieces& pieces) {
  os::InputFile file;
  if (const os::Error e = file.Open(path)) ReadFailed(path, e);
  try {
    const std::int64_t size = file.Size();
    const std::size_t known = size > 0 ? static_cast<std::size_t>(size) : 0;
    auto text = TText::WithRoom(size >= 0 ? known + known / 8 + 4096 : std::size_t{64} << 10);
    n = 0;
    if (known > 0) {
      const std::size_t parts = pieces.For(known);
      std::vector<std::size_t> got(parts);
      std::vector<os::Error> errors(parts);
      const auto from = [&](std::size_t j) { return known / parts * j; };
      const auto to = [&](std::size_t j) { return j + 1 == parts ? known : known / parts * (j + 1); };
      InParallel(parts, [&](std::size_t j) { errors[j] = file.ReadAt(from(j), text->Room() + from(j), to(j) - from(j), got[j]); });
      for (const os::Error& e : errors)
        if (e) ReadFailed(path, e);
      // A piece that came short met the end of a file cut while it was read: the text ends there.
      for (std::size_t j = 0; j < parts; ++j) {
        n = from(j) + got[j];
        if (n < to(j)) return text;
      }
    }
    for (;;) {
      if (n == text->Capacity()) text->Grow(2 * n + (std::size_t{64} << 10), n);
      std::size_t got = 0;
      const os::Error e = size >= 0 ? file.ReadAt(n, text->Room() + n, text->Capacity() - n, got)
                                    : file.Read(text->Room() + n, text->Capacity() - n, got);
      if (e) ReadFailed(path, e);
      if (got == 0) return text;
      n += got;
    }
  } catch (const std::bad_alloc&) {
    ReadFailed(path, os::Error{os::ErrorKind::NoMemory, 0, {}});
  }
}

// Decodes the first `n` bytes of `text`'s room into its text, in place wherever the text cannot grow.
TextBlock DecodeInPlace(std::shared_ptr<TText> text, std::size_t n, const CodePage& cp, const TPieces& pieces) {
  char* d = text->Room();
  const auto* u = reinterpret_cast<const unsigned char*>(d);
  const TDetectedKind found = DetectEncodingKind(std::string_view(d, n), cp);
  const bool tables = cp.IsUtf8() || cp.Sbcs() != nullptr;
  if (tables && (found.Kind == ekUtf8 || found.Kind == ekAnsi)) {
    if (found.Bom) {
      // The mark is left in the block, before the text.
      std::size_t end;
      std::size_t length;
      if (cp.IsUtf8()) {
        const Utf8Scan scan = ScanUtf8InPieces(u + 3, n - 3, pieces);
        end = scan.End;
        length = scan.Loose && scan.Clean ? end : FromUtf8InPieces(cp, d + 3, end, pieces);
      } else {
        end = FirstZero(u + 3, 0, n - 3);
        length = FromUtf8InPieces(cp, d + 3, end, pieces);
      }
      text->Seal(3, length);
      return text;
    }
    const Utf8Scan scan = ScanUtf8InPieces(u, n, pieces);
    if (scan.Loose) {
      text->Seal(0, scan.Clean && cp.IsUtf8() ? scan.End : FromUtf8InPieces(cp, d, scan.End, pieces));
    } else if (cp.IsUtf8()) {
      Latin1ToUtf8InPlace(*text, scan.End, pieces);
    } else {
      SystemBytesInPieces(cp, d, scan.End, pieces);
      text->Seal(0, scan.End);
    }
    return text;
  }
  // UTF-16 and UTF-32, and code pages without tables: the bytes go through DecodeToCodePage, the raw
  // block given back before the text is made.
  std::string bytes(d, n);
  text.reset();
  const std::string decoded = DecodeToCodePage(std::move(bytes), cp);
  return std::make_shared<const TText>(decoded);
}

}  // namespace

TextBlock LoadTextBlock(const std::string& path, const CodePage& cp, const TPieces& pieces, std::string* stored,
                        std::size_t storedBytes) {
  std::size_t n = 0;
  std::shared_ptr<TText> raw = ReadIntoText(path, n, pieces);
  if (stored != nullptr) stored->assign(raw->Room(), std::min(n, storedBytes));
  phases::Mark("lecture");
  TextBlock text = DecodeInPlace(std::move(raw), n, cp, pieces);
  phases::Mark("décodage");
  return text;
}

TextBlock DecodeTextBlock(std::string_view bytes, const CodePage& cp, const TPieces& pieces) {
  auto raw = TText::WithRoom(bytes.size() + bytes.size() / 8 + 16);
  if (!bytes.empty()) std::memcpy(raw->Room(), bytes.data(), bytes.size());
  return DecodeInPlace(std::move(raw), bytes.size(), cp, pieces);
}

}  // namespace jumelor

// ---------------------------------------------------------------------------------------------------
// The same text piece after piece.

namespace jumelor {

namespace {

// Room for `need` bytes and the padding a scan may read past them, growing by doubling.
void Room(TPodArray<char>& buffer, std::size_t need) {
  need += TText::kPadding;
  if (need > buffer.capacity()) buffer.reserve(std::max(need, 2 * buffer.capacity()));
}

// Makes the buffer hold `size` bytes (its content kept).
void Resize(TPodArray<char>& buffer, std::size_t size) {
  Room(buffer, size);
  buffer.resize_uninitialized(size);
}

}  // namespace

TTextReader::TTextReader(const std::string& path, const CodePage& cp, std::size_t storedBytes, std::size_t pieceBytes)
    : path_(path), cp_(cp), storedBytes_(storedBytes), piece_(std::max<std::size_t>(pieceBytes, 1)),
      file_(std::make_unique<os::InputFile>()) {
  if (const os::Error e = file_->Open(path)) ReadFailed(path, e);
  const std::int64_t size = file_->Size();
  size_ = size > 0 ? static_cast<std::size_t>(size) : 0;
  if (size < 0) {
    // A pipe or a device can be read only once, and opened only once (a writer would lose what it
    // wrote when this reader closed): read whole from this opening, then decoded.
    std::string bytes;
    try {
      for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(at + (std::size_t{64} << 10));
        std::size_t got = 0;
        if (const os::Error e = file_->Read(bytes.data() + at, bytes.size() - at, got)) ReadFailed(path, e);
        bytes.resize(at + got);
        if (got == 0) break;
      }
      stored_.assign(bytes, 0, std::min(bytes.size(), storedBytes));
      whole_ = DecodeTextBlock(bytes, cp);
    } catch (const std::bad_alloc&) {
      ReadFailed(path, os::Error{os::ErrorKind::NoMemory, 0, {}});
    }
    file_.reset();
    mode_ = TMode::Done;
  }
}

TTextReader::~TTextReader() = default;

TTextReader::TStep TTextReader::Next(TPodArray<char>& out, std::size_t at) {
  Resize(out, at);
  if (mode_ == TMode::Done) return TStep::End;
  if (mode_ == TMode::Start) {
    // The kind is told by the first bytes, read on their own; the pieces follow from the start.
    std::string first(std::max(kKindSampleBytes, storedBytes_), '\0');
    std::size_t n = 0;
    while (n < first.size()) {
      std::size_t got = 0;
      if (const os::Error e = file_->ReadAt(n, first.data() + n, first.size() - n, got)) ReadFailed(path_, e);
      if (got == 0) break;
      n += got;
    }
    first.resize(n);
    stored_.assign(first, 0, std::min(n, storedBytes_));
    const TDetectedKind found = DetectEncodingKind(first, cp_);
    const bool tables = cp_.IsUtf8() || cp_.Sbcs() != nullptr;
    if (!tables || (found.Kind != ekUtf8 && found.Kind != ekAnsi)) {
      // UTF-16, UTF-32 and code pages without tables: read again, whole.
      file_.reset();
      whole_ = LoadTextBlock(path_, cp_);
      mode_ = TMode::Done;
      return TStep::End;
    }
    mode_ = found.Bom ? TMode::Marked : TMode::Guess;
    offset_ = found.Bom ? 3 : 0;
  }
  // The bytes of a character the last piece cut in two come first.
  const std::size_t before = at + pending_.size();
  std::size_t got = 0;
  try {
    Resize(out, before + piece_);
    if (!pending_.empty()) std::memcpy(out.data() + at, pending_.data(), pending_.size());
    pending_.clear();
    while (got < piece_) {
      std::size_t n = 0;
      if (const os::Error e = file_->ReadAt(offset_, out.data() + before + got, piece_ - got, n)) ReadFailed(path_, e);
      if (n == 0) break;
      got += n;
      offset_ += n;
    }
  } catch (const std::bad_alloc&) {
    ReadFailed(path_, os::Error{os::ErrorKind::NoMemory, 0, {}});
  }
  out.resize_uninitialized(before + got);
  return Decode(out, at, got < piece_);
}

// Decodes in place what can be decoded of the bytes from `from`: up to the end of the last whole
// character, the first zero byte (where the text ends), or everything at the end of the file. The
// bytes after the cut are kept for the next piece.
TTextReader::TStep TTextReader::Decode(TPodArray<char>& out, std::size_t from, bool eof) {
  char* const d = out.data();
  const auto* u = reinterpret_cast<const unsigned char*>(d);
  std::size_t cut = out.size();
  // A piece is decoded up to its last byte below 0x80: no character runs across that cut.
  if (mode_ != TMode::Bytes8 && !eof)
    while (cut > from && u[cut - 1] >= 0x80) --cut;
  bool done = eof;
  bool asIs = false;  // UTF-8 that the code page takes as it is
  if (mode_ == TMode::Guess) {
    // A sequence that breaks UTF-8 anywhere before the first zero byte makes the whole text 8-bit.
    const Utf8Event e = FirstUtf8Event(u + from, cut - from);
    if (e.Stop == TUtf8Stop::Broken) {
      mode_ = TMode::Bytes8;
      offset_ = 0;
      out.resize_uninitialized(from);
      return TStep::Again;
    }
    if (e.Stop == TUtf8Stop::Zero) {
      cut = from + e.At;
      done = true;
    }
    asIs = cp_.IsUtf8() && e.Clean;
  } else {
    if (const void* z = std::memchr(d + from, 0, cut - from)) {
      cut = static_cast<std::size_t>(static_cast<const char*>(z) - d);
      done = true;
    }
    if (mode_ == TMode::Marked && cp_.IsUtf8()) {
      const Utf8Event e = FirstUtf8Event(u + from, cut - from);
      asIs = e.Stop == TUtf8Stop::None && e.Clean;
    }
  }
  if (!done) pending_.assign(d + cut, out.size() - cut);
  const std::size_t n = cut - from;
  std::size_t length = n;
  if (mode_ != TMode::Bytes8) {
    if (!asIs) length = cp_.FromUtf8InPlace(d + from, n);
  } else if (cp_.IsUtf8()) {
    // Each byte from 0x80 becomes its character in UTF-8: the text grows, converted backwards in place.
    static const TLatin1 latin1;
    length = latin1.Converted(u + from, n);
    if (length != n) {
      Room(out, from + length);
      latin1.Backwards(reinterpret_cast<const unsigned char*>(out.data()) + from, n, out.data(), from + length);
    }
  } else {
    unsigned char map[256];
    if (!RoundTripMap(*cp_.Sbcs(), map))
      for (std::size_t i = from; i < cut; ++i) d[i] = static_cast<char>(map[u[i]]);
  }
  out.resize_uninitialized(from + length);
  if (done) mode_ = TMode::Done;
  return done ? TStep::End : TStep::More;
}

}  // namespace jumelor
