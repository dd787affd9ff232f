// Hashes for the merge's indexes: of name pairs under folded equality, and of identifiers under the
// list lookup's comparison (the code page's SameText), both read eight bytes at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/chars.h"
#include "text/codepage.h"
#include "text/words.h"

namespace jumelor {


// Equal for two name pairs that are equal by folded equality.
inline std::uint64_t HashNames(std::string_view first, std::string_view last) noexcept {
  using namespace words;
  return Finish(HashBytes<true>(HashBytes<true>(0, first), last));
}

// The identifier comparison of the list lookup (cp.SameText), and a hash equal for every two texts it
// finds equal: the hash of their lookup keys.
class TKeyRule {
public:
  explicit TKeyRule(const CodePage& cp);

  std::uint64_t operator()(std::string_view text) const {
    using namespace words;
    if (bytes_ != nullptr) return SingleByte(text);
    std::uint64_t weighted;
    if (keys_ != nullptr && Weighted(text, weighted)) return weighted;
    if (asciiIsLower_) {
      std::uint64_t h = Mix(0, text.size());
      std::uint64_t high = 0;
      const char* p = text.data();
      std::size_t n = text.size();
      for (; n >= 8; p += 8, n -= 8) {
        const std::uint64_t w = Load8(p);
        high |= w;
        h = Mix(h, LowerWord(w));
      }
      if (n > 0) {
        const std::uint64_t w = LoadTail(p, n);
        high |= w;
        h = Mix(h, LowerWord(w));
      }
      if ((high & 0x8080808080808080ULL) == 0) return Finish(h);
    }
    return Finish(HashBytes<false>(0, cp_.LookupKey(text)));
  }

  // cp.SameText(a, b), two plain ASCII texts compared in place when their key is their small letters or
  // the system's weights.
  bool Same(std::string_view a, std::string_view b) const {
    using namespace words;
    if (bytes_ == nullptr && asciiIsLower_ && IsAscii(a) && IsAscii(b)) {
      if (a.size() != b.size()) return false;
      const char* p = a.data();
      const char* q = b.data();
      std::size_t n = a.size();
      for (; n >= 8; p += 8, q += 8, n -= 8)
        if (LowerWord(Load8(p)) != LowerWord(Load8(q))) return false;
      return n == 0 || LowerWord(LoadTail(p, n)) == LowerWord(LoadTail(q, n));
    }
    bool same;
    if (keys_ != nullptr && WeightedSame(a, b, same)) return same;
    return cp_.SameText(a, b);
  }

private:
  static constexpr std::size_t kWeighted = 64;  // longer texts take the code page's own road
  static constexpr std::size_t kSuffix = 32;

  static bool IsAscii(std::string_view s) noexcept {
    using namespace words;
    std::uint64_t high = 0;
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) high |= Load8(p);
    if (n > 0) high |= LoadTail(p, n);
    return (high & 0x8080808080808080ULL) == 0;
  }

  // An 8-bit code page compares byte by byte through its key bytes: hash those, shaped as the words
  // HashBytes would take from the key.
  std::uint64_t SingleByte(std::string_view text) const noexcept {
    using namespace words;
    const unsigned char* key = bytes_;
    const auto at = [&](std::size_t i) { return std::uint64_t{key[static_cast<unsigned char>(text[i])]}; };
    std::uint64_t h = Mix(0, text.size());
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
      h = Mix(h, at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24 | at(i + 4) << 32 | at(i + 5) << 40 |
                     at(i + 6) << 48 | at(i + 7) << 56);
    if (const std::size_t n = text.size() - i; n >= 4) {
      const std::size_t j = text.size() - 4;
      h = Mix(h, at(i) | at(i + 1) << 8 | at(i + 2) << 16 | at(i + 3) << 24 | at(j) << 32 | at(j + 1) << 40 |
                     at(j + 2) << 48 | at(j + 3) << 56);
    } else if (n > 0) {
      h = Mix(h, at(i) | at(i + n / 2) << 8 | at(i + n - 1) << 16);
    }
    return Finish(h);
  }

  // Through the system's ASCII weights (keys_ set): false when `text` is too long or not plain ASCII of
  // simple weights; otherwise the hash of its key in `h`.
  bool Weighted(std::string_view text, std::uint64_t& h) const noexcept;
  // Likewise: false unless both texts are covered; otherwise whether their keys are equal in `same`.
  bool WeightedSame(std::string_view a, std::string_view b, bool& same) const noexcept;

  const CodePage& cp_;
  const unsigned char* bytes_;  // the code page's key bytes, when it compares byte by byte
  bool asciiIsLower_ = false;
  const TAsciiKeys* keys_ = nullptr;  // the system's ASCII weights, kept for the program's life
};

}  // namespace jumelor
