// Names folded for a loose comparison: what the review list compares when it looks for the ENT
// account a row probably is. The merge never uses it; its rule stays folded equality.
//
// Folding a name loosely takes, character by character, as many of these steps as the level asks:
//   Case        every letter to its Unicode simple case folding, accented letters included ("É" as "é");
//   Accents     a letter as its canonical decomposition without the combining marks ("é" as "e",
//               "ÿ" as "y"); letters without decomposition ("ø", "ł", "œ") stay;
//   Separators  blanks, hyphens and apostrophes dropped (the characters IsNameSeparator lists);
//   Ligatures   "œ" as "oe", "æ" as "ae", and "ß" as "ss" (not a ligature in Unicode, but the same
//               spelling difference: "Strauß" is "STRAUSS" in capitals).
// Each level takes the steps of the levels before it. The result is text of the same code page (UTF-8
// stays UTF-8), letters in small case. Case folding and decomposition come from the system (ICU on
// Linux, the system's own on Windows), so no table of accents is typed here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jumelor {

class CodePage;

enum class TLoose : std::uint8_t { Case, Accents, Separators, Ligatures };
inline constexpr int kLooseLevels = 4;

// Blanks (space, tab, the non-breaking and typographic spaces), hyphens and dashes, apostrophes and the
// marks typed for them: what separates the words of a name.
bool IsNameSeparator(char32_t c) noexcept;

// The loose folding of one code page. Building it asks the system about every character of an 8-bit
// code page once (a table of 256 entries per level); under UTF-8, characters beyond U+02FF are asked
// about when first met and remembered, so one object is not to be shared between threads.
class TLooseFold {
public:
  explicit TLooseFold(const CodePage& cp);

  // Appends `text` folded up to `level`. When `words` is given, it receives the offsets, from the start
  // of what this call appends, where a separator was dropped: where a word of the name ends and the
  // next begins (only from level Separators on; once per run of separators, none at either end).
  void Append(std::string& out, std::string_view text, TLoose level = TLoose::Ligatures,
              std::vector<std::uint32_t>* words = nullptr) const;
  // The same written at `out`, which has room for FoldRoom(text.size()) bytes; answers the bytes written.
  std::size_t Fold(char* out, std::string_view text, TLoose level = TLoose::Ligatures,
                   std::vector<std::uint32_t>* words = nullptr) const;
  static constexpr std::size_t FoldRoom(std::size_t bytes) noexcept { return 2 * bytes + 8; }
  std::string operator()(std::string_view text, TLoose level = TLoose::Ligatures) const {
    std::string out;
    Append(out, text, level);
    return out;
  }

  // Whether folded text is UTF-8 (its characters may take several bytes) rather than one byte each.
  bool Utf8() const noexcept { return utf8_; }
  // Whether byte `b` of folded text starts a character.
  bool StartsChar(char b) const noexcept { return !utf8_ || (static_cast<unsigned char>(b) & 0xC0) != 0x80; }

private:
  // One character or byte folded: at most 6 bytes, more than any character below U+0300 needs.
  struct Short {
    std::uint8_t Len = 0;
    bool Separator = false;
    char Bytes[6] = {};
  };
  const std::string& Far(char32_t c, TLoose level) const;

  bool utf8_;
  // By level and byte, what most bytes need: the one byte it folds to (0..255); kSeparator; or
  // kOther for what near_ tells (folds to no byte or two, or starts a UTF-8 sequence).
  static constexpr std::int16_t kSeparator = -1, kOther = -2;
  std::array<std::array<std::int16_t, 256>, kLooseLevels> byte_{};
  // An 8-bit code page: every byte; UTF-8: every character below U+0300.
  std::vector<std::array<Short, kLooseLevels>> near_;
  // UTF-8, characters from U+0300 on, by character and level.
  mutable std::unordered_map<std::uint32_t, std::string> far_;
};

}  // namespace jumelor
