// Byte scans over whole texts, sixteen bytes at a time where the processor allows. Internal to text/
// (lists read their entries through FieldEnd and LineEnd inline).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/fields.h"

namespace jumelor::scan {

// Index of the first byte that is zero or above 0x7F, or n.
inline std::size_t PlainAscii(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && p[i] != 0 && p[i] < 0x80) ++i;
  return i;
}

// Index of the first byte above 0x7F, or n.
inline std::size_t Ascii(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(v))) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#else
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
#endif
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Index of the first CR or LF, or n.
inline std::size_t Break(const char* p, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
  return i;
}

// The first field separator (";"), CR or LF from p. There must be one ahead, as in a padded text (TText), and the sixteen
// bytes from any byte before it must be readable: no test for the end is made.
inline const char* FieldEnd(const char* p) noexcept {
#if defined(__SSE2__)
  const __m128i semi = _mm_set1_epi8(kFieldSeparator);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, semi), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)))));
    if (mask) return p + __builtin_ctz(mask);
  }
#else
  while (*p != kFieldSeparator && *p != '\r' && *p != '\n') ++p;
  return p;
#endif
}

// The first CR or LF from p, under the same conditions as FieldEnd.
inline const char* LineEnd(const char* p) noexcept {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (mask) return p + __builtin_ctz(mask);
  }
#else
  while (*p != '\r' && *p != '\n') ++p;
  return p;
#endif
}

// Copies the leading run of UTF-16 units 01..7F (at most `count` units from `from`) as bytes to `out`
// (nothing is written when out is null) and answers its length.
template <bool BigEndian>
inline std::size_t AsciiUnits(const unsigned char* from, std::size_t count, char* out) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i limit = _mm_set1_epi16(0x80);
  for (; i + 8 <= count; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i));
    if (BigEndian) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, limit));
    if (_mm_movemask_epi8(ok) != 0xFFFF) break;
    if (out) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
  }
#endif
  for (; i < count; ++i) {
    unsigned u = BigEndian ? (from[2 * i] << 8) | from[2 * i + 1] : from[2 * i] | (from[2 * i + 1] << 8);
    if (u == 0 || u >= 0x80) break;
    if (out) out[i] = static_cast<char>(u);
  }
  return i;
}

}  // namespace jumelor::scan
