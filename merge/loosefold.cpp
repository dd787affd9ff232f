#include "merge/loosefold.h"

#include <cstring>
#include <stdexcept>

#include "text/chars.h"
#include "text/codepage.h"
#include "text/utf.h"

namespace jumelor {

namespace {

constexpr char32_t kNearLimit = 0x300;

struct Range {
  char32_t From, To;
};

// Diacritics standing alone: the blocks of combining diacritical marks, and the Hebrew points and
// Arabic vowel signs the Hebrew and Arabic code pages hold as characters of their own. Text whose
// accents were typed apart (decomposed UTF-8, Windows-1258) thus loses them like a precomposed letter.
constexpr Range kMarks[] = {
    {0x0300, 0x036F}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

constexpr Range kSeparators[] = {
    // blanks
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x1680, 0x1680}, {0x2000, 0x200B}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000},
    // hyphens and dashes, the soft hyphen and the minus sign
    {0x002D, 0x002D}, {0x00AD, 0x00AD}, {0x2010, 0x2015}, {0x2212, 0x2212},
    // apostrophes and what is typed for them: grave and acute accents alone, quotes, prime
    {0x0027, 0x0027}, {0x0060, 0x0060}, {0x00B4, 0x00B4}, {0x02BC, 0x02BC}, {0x2018, 0x2019}, {0x201B, 0x201B},
    {0x2032, 0x2032},
};

template <std::size_t N>
bool In(const Range (&ranges)[N], char32_t c) noexcept {
  for (const Range& r : ranges)
    if (c >= r.From && c <= r.To) return true;
  return false;
}

bool IsHangulSyllable(char32_t c) noexcept { return c >= 0xAC00 && c <= 0xD7A3; }

// The characters one character folds to, up to `level`.
std::u32string FoldChar(char32_t c, TLoose level) {
  if (level >= TLoose::Separators && IsNameSeparator(c)) return {};
  c = CaseFolded(c);
  if (level >= TLoose::Accents) {
    if (In(kMarks, c)) return {};
    // A canonical decomposition is a letter followed by its marks (fully decomposed, so "ǖ" gives u and
    // two marks); a Hangul syllable decomposes into letters, and stays whole.
    if (!IsHangulSyllable(c)) {
      const std::u32string d = Decomposed(c);
      if (!d.empty()) {
        if (In(kMarks, d.front())) return {};
        c = CaseFolded(d.front());
      }
    }
  }
  if (level >= TLoose::Ligatures) {
    if (c == U'\u0153') return U"oe";
    if (c == U'\u00E6') return U"ae";
    if (c == U'\u00DF') return U"ss";
  }
  return std::u32string(1, c);
}

}  // namespace

bool IsNameSeparator(char32_t c) noexcept { return In(kSeparators, c); }

TLooseFold::TLooseFold(const CodePage& cp) : utf8_(cp.Sbcs() == nullptr) {
  const SingleByteTable* table = cp.Sbcs();
  const std::size_t count = utf8_ ? kNearLimit : 256;
  near_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (int l = 0; l < kLooseLevels; ++l) {
      const auto level = static_cast<TLoose>(l);
      Short& s = near_[i][static_cast<std::size_t>(l)];
      if (utf8_) {
        const auto c = static_cast<char32_t>(i);
        s.Separator = level >= TLoose::Separators && IsNameSeparator(c);
        char buf[16];
        char* end = buf;
        for (char32_t f : FoldChar(c, level)) end = utf::Put(end, f);
        const auto n = static_cast<std::size_t>(end - buf);
        if (n > 2 * utf::Utf8Length(c)) throw std::logic_error("loose folding longer than expected");
        for (std::size_t k = 0; k < n; ++k) s.Bytes[k] = buf[k];
        s.Len = static_cast<std::uint8_t>(n);
        continue;
      }
      // A byte whose character the code page leaves undefined stays itself. Otherwise its folded
      // characters, when the code page has them all; if not, the fold of a lower level that it has.
      const char32_t c = table->ToUnicode[i];
      s.Bytes[0] = static_cast<char>(i);
      s.Len = 1;
      if (c == 0xFFFD) continue;
      // Within the two bytes a byte may fold to.
      s.Separator = level >= TLoose::Separators && IsNameSeparator(c);
      for (int down = l; down >= 0; --down) {
        const std::u32string f = FoldChar(c, static_cast<TLoose>(down));
        bool all = f.size() <= 2;
        for (char32_t x : f) all = all && x < 0x10000 && table->FromBmp[x] >= 0;
        if (!all) continue;
        for (std::size_t k = 0; k < f.size(); ++k) s.Bytes[k] = static_cast<char>(table->FromBmp[f[k]]);
        s.Len = static_cast<std::uint8_t>(f.size());
        break;
      }
    }
  }
  for (std::size_t l = 0; l < kLooseLevels; ++l) {
    for (std::size_t b = 0; b < 256; ++b) {
      std::int16_t& v = byte_[l][b];
      v = kOther;
      if (utf8_ && b >= 0x80) continue;
      const Short& s = near_[b][l];
      if (s.Separator) v = kSeparator;
      else if (s.Len == 1) v = static_cast<std::int16_t>(static_cast<unsigned char>(s.Bytes[0]));
    }
  }
}

const std::string& TLooseFold::Far(char32_t c, TLoose level) const {
  const std::uint32_t key = (static_cast<std::uint32_t>(c) << 2) | static_cast<std::uint32_t>(level);
  auto it = far_.find(key);
  if (it != far_.end()) return it->second;
  std::string folded;
  char buf[4];
  for (char32_t f : FoldChar(c, level)) folded.append(buf, utf::Put(buf, f));
  return far_.emplace(key, std::move(folded)).first->second;
}

void TLooseFold::Append(std::string& out, std::string_view text, TLoose level,
                        std::vector<std::uint32_t>* words) const {
  // Names are short: folded in a buffer on the stack, then appended once.
  char small[256];
  std::string large;
  char* buffer = small;
  if (FoldRoom(text.size()) > sizeof small) {
    large.resize(FoldRoom(text.size()));
    buffer = large.data();
  }
  out.append(buffer, Fold(buffer, text, level, words));
}

std::size_t TLooseFold::Fold(char* out, std::string_view text, TLoose level,
                             std::vector<std::uint32_t>* words) const {
  // No character folds to more than twice its bytes (checked where the tables are made, and below for
  // the characters asked about one by one), and entries of the tables are copied whole, so the room
  // FoldRoom gives is enough.
  constexpr std::size_t kSlack = sizeof(Short::Bytes);
  static_assert(FoldRoom(0) >= kSlack);
  char* const base = out;
  char* w = base;
  const auto l = static_cast<std::size_t>(level);
  // A word ends where a separator was dropped, once per run of separators and never at either end.
  bool pendingBreak = false;
  const auto mark = [&] {
    if (pendingBreak && words != nullptr && w > base) words->push_back(static_cast<std::uint32_t>(w - base));
    pendingBreak = false;
  };
  const auto put = [&](const Short& s) {
    if (s.Separator) {
      pendingBreak = true;
    } else if (s.Len > 0) {
      mark();
      std::memcpy(w, s.Bytes, kSlack);
      w += s.Len;
    }
  };
  const std::array<std::int16_t, 256>& fast = byte_[l];
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  // Most names are bytes that each fold to one byte: done without a branch per byte, and only when
  // some byte needs more (a separator, a ligature, a UTF-8 sequence) over again, byte by byte.
  std::int16_t special = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::int16_t v = fast[p[i]];
    special |= v;
    w[i] = static_cast<char>(v);
  }
  if (special >= 0) return text.size();
  while (p < end) {
    const std::int16_t v = fast[*p];
    if (v >= 0) {
      if (pendingBreak) mark();
      *w++ = static_cast<char>(v);
      ++p;
    } else if (v == kSeparator) {
      pendingBreak = true;
      ++p;
    } else if (!utf8_ || *p < 0x80) {
      put(near_[*p][l]);
      ++p;
    } else if (*p >= 0xC2 && *p <= 0xCB && p + 1 < end && (p[1] & 0xC0) == 0x80) {
      // Two bytes below U+0300: the accented letters of European names.
      put(near_[((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)][l]);
      p += 2;
    } else {
      const utf::Step step = utf::DecodeStep(p, end);
      if (!step.Valid) {
        // Bytes that form no character are compared as they are.
        mark();
        std::memcpy(w, p, step.Len);
        w += step.Len;
      } else if (step.Char < kNearLimit) {
        put(near_[step.Char][l]);
      } else if (level >= TLoose::Separators && IsNameSeparator(step.Char)) {
        pendingBreak = true;
      } else {
        const std::string& f = Far(step.Char, level);
        if (f.size() > 2 * step.Len) throw std::logic_error("loose folding longer than expected");
        if (!f.empty()) {
          mark();
          std::memcpy(w, f.data(), f.size());
          w += f.size();
        }
      }
      p += step.Len;
    }
  }
  return static_cast<std::size_t>(w - base);
}

}  // namespace jumelor
