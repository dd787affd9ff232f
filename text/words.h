// Texts read eight bytes at a time: folding and hashing a name or an identifier costs a step per word
// instead of one per byte, in the loops that run millions of times.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace jumelor {

namespace words {

inline std::uint64_t Load8(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline std::uint32_t Load4(const char* p) noexcept {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The last 1..7 bytes of a text as one word, reading only inside the text: two overlapping halves, or
// for 1..3 bytes the first, middle and last. Every byte of the text lands in the word, each in a byte
// of its own, so equal texts of one length give equal words and bytewise rules (folding) still apply.
inline std::uint64_t LoadTail(const char* p, std::size_t n) noexcept {
  if (n >= 4) return Load4(p) | (std::uint64_t{Load4(p + n - 4)} << 32);
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
}

// a..z to A..Z in all eight bytes at once, every other byte unchanged: the rule of Fold.
inline std::uint64_t FoldWord(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  const std::uint64_t low7 = w & ~high;
  const std::uint64_t atLeastA = low7 + (0x80 - 0x61) * ones;  // high bit set when >= 'a'
  const std::uint64_t aboveZ = low7 + (0x80 - 0x7B) * ones;    // high bit set when > 'z'
  const std::uint64_t small = atLeastA & ~aboveZ & ~w & high;   // ...and the byte itself below 0x80
  return w - (small >> 2);                                      // 0x80 >> 2 is the 0x20 to take off
}

// A..Z to a..z in all eight bytes at once.
inline std::uint64_t LowerWord(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  const std::uint64_t low7 = w & ~high;
  const std::uint64_t atLeastA = low7 + (0x80 - 0x41) * ones;
  const std::uint64_t aboveZ = low7 + (0x80 - 0x5B) * ones;
  const std::uint64_t capital = atLeastA & ~aboveZ & ~w & high;
  return w + (capital >> 2);
}

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t w) noexcept {
  return (std::rotl(h, 5) ^ w) * 0x9E3779B97F4A7C15ULL;
}

inline std::uint64_t Finish(std::uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

template <bool Folded>
std::uint64_t HashBytes(std::uint64_t h, std::string_view s) noexcept {
  h = Mix(h, s.size());
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint64_t w = Load8(p);
    h = Mix(h, Folded ? FoldWord(w) : w);
  }
  if (n > 0) {
    const std::uint64_t w = LoadTail(p, n);
    h = Mix(h, Folded ? FoldWord(w) : w);
  }
  return h;
}

}  // namespace words

}  // namespace jumelor
