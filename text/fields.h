// Folding, trimming and splitting: the byte-level rules every load and merge compares by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/words.h"

namespace jumelor {

class TStringList;

// What separates the fields of a line, in every file read and written.
inline constexpr char kFieldSeparator = ';';

// The bytes a..z become A..Z; every other byte, accented letters included, stays. Same length.
std::string Fold(std::string_view text);
void FoldInPlace(std::string& text);
// Byte equality of the folded texts; inline, eight bytes at a time: the merges call it millions of times.
inline bool FoldedEqual(std::string_view a, std::string_view b) noexcept {
  using namespace words;
  if (a.size() != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  std::size_t n = a.size();
  for (; n >= 8; p += 8, q += 8, n -= 8)
    if (FoldWord(Load8(p)) != FoldWord(Load8(q))) return false;
  return n == 0 || FoldWord(LoadTail(p, n)) == FoldWord(LoadTail(q, n));
}
// Removes every byte 0x00..0x20 from both ends (0x7F, 0xA0 and all bytes above 0x20 stay).
std::string_view Trim(std::string_view text) noexcept;

// The pieces of `line` between delimiters, left to right: one more than the line holds delimiters,
// empty pieces included. Quotes mean nothing. Empties `list` first.
void SplitFields(TStringList& list, std::string_view line, char delimiter);
// The same pieces as views into `line`, for the loads' hot loop; `out` is emptied first.
void SplitFields(std::vector<std::string_view>& out, std::string_view line, char delimiter);
// Trims every entry in place.
void TrimEntries(TStringList& list);
// Folds then trims every entry in place.
void FoldTrimEntries(TStringList& list);

}  // namespace jumelor
