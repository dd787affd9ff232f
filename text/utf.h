// UTF-8 and UTF-16 building blocks shared by the code pages and the stream. Internal to text/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/scan.h"

namespace jumelor::utf {

// What one step of the strict UTF-8 decoder found at the read position.
struct Step {
  char32_t Char;     // the character; meaningless when !Valid
  std::size_t Len;   // bytes taken (at least 1)
  bool Valid;        // false: the bytes taken are no character and stand for one "?"
};

inline bool IsCont(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Decodes one sequence at p (p < end). A lead byte takes as many continuation bytes as it announces
// and as follow; the sequence is no character when a continuation byte is missing, when the value is
// overlong, an encoded surrogate, or above U+10FFFF. A stray continuation byte or a byte F8..FF is
// one invalid byte. U+FFFE and U+FFFF are returned as characters: the caller decides about them.
inline Step DecodeStep(const unsigned char* p, const unsigned char* end) noexcept {
  unsigned char b = *p;
  if (b < 0x80) return {b, 1, true};
  std::size_t need;
  char32_t c;
  char32_t min;
  if (b >= 0xC0 && b <= 0xDF) {
    need = 1; c = b & 0x1Fu; min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2; c = b & 0x0Fu; min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF7) {
    need = 3; c = b & 0x07u; min = 0x10000;
  } else {
    return {0, 1, false};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end || !IsCont(p[i])) return {0, i, false};
    c = (c << 6) | (p[i] & 0x3Fu);
  }
  bool ok = c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
  return {c, need + 1, ok};
}

// Writes the UTF-8 form of c (a value up to 0x10FFFF, surrogates encoded as three bytes) and
// answers the byte after it.
inline char* Put(char* out, char32_t c) noexcept {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline std::size_t Utf8Length(char32_t c) noexcept {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

inline bool IsHighSurrogate(char32_t u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }
inline char32_t Combine(char32_t hi, char32_t lo) noexcept {
  return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
}

// Length of the leading run of bytes below 0x80.
inline std::size_t AsciiPrefix(const unsigned char* p, std::size_t n) noexcept { return scan::Ascii(p, n); }

}  // namespace jumelor::utf
