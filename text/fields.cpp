#include "text/fields.h"

#include <cstring>

#include "text/stringlist.h"

namespace jumelor {

namespace {

inline char FoldByte(char ch) noexcept { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 0x20) : ch; }
// Without the cast, a byte such as 0xE9 would be negative where char is signed, and would count as
// blank.
inline bool Blank(char ch) noexcept { return static_cast<unsigned char>(ch) <= 0x20; }

}  // namespace

std::string Fold(std::string_view text) {
  std::string out(text);
  FoldInPlace(out);
  return out;
}

void FoldInPlace(std::string& text) {
  for (char& ch : text) ch = FoldByte(ch);
}

std::string_view Trim(std::string_view text) noexcept {
  // The end is cut first, so an all-blank text stops at 0 and gives an empty view.
  std::size_t end = text.size();
  while (end > 0 && Blank(text[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && Blank(text[start])) ++start;
  return text.substr(start, end - start);
}

void SplitFields(std::vector<std::string_view>& out, std::string_view line, char delimiter) {
  out.clear();
  const char* p = line.data();
  const char* end = p + line.size();
  for (;;) {
    auto* d = static_cast<const char*>(std::memchr(p, delimiter, static_cast<std::size_t>(end - p)));
    // The rest of the line is the last piece, even when empty: "a;" cut at ';' gives "a" and "".
    if (d == nullptr) {
      out.emplace_back(p, static_cast<std::size_t>(end - p));
      return;
    }
    out.emplace_back(p, static_cast<std::size_t>(d - p));
    p = d + 1;
  }
}

void SplitFields(TStringList& list, std::string_view line, char delimiter) {
  // The line may be an entry of `list` itself: cut it while its bytes are still held.
  std::vector<std::string_view> pieces;
  std::string copy(line);
  SplitFields(pieces, copy, delimiter);
  list.Clear();
  for (std::string_view piece : pieces) list.Add(piece);
}

void TrimEntries(TStringList& list) {
  const std::size_t count = list.Count();
  for (std::size_t i = 0; i < count; ++i) list.Narrow(i, Trim(list.Get(i)));
}

void FoldTrimEntries(TStringList& list) {
  const std::size_t count = list.Count();
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view entry = list.Get(i);
    std::string_view trimmed = Trim(entry);
    bool hasSmall = false;
    for (char ch : trimmed) hasSmall = hasSmall || (ch >= 'a' && ch <= 'z');
    // Without a small letter folding changes nothing, so cutting the ends is enough.
    if (hasSmall) list.Put(i, Fold(trimmed));
    else list.Narrow(i, trimmed);
  }
}

}  // namespace jumelor
