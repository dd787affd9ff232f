// Code pages on Windows: the active ANSI code page, the system's own conversions for the tables, and
// the user locale's case-insensitive comparison.
#include <array>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "os/win32/win32.h"

namespace jumelor::os {

namespace {

constexpr DWORD kCompareFlags = NORM_IGNORECASE;

// Texts of the active ANSI code page go to the "A" functions as they are, as the original calls did.
// The UTF-8 code page is the exception: CompareStringA reads its texts in the locale's own 8-bit code
// page, not in UTF-8, so they are converted here first, as are texts of any other code page.
bool TakenAsIs(int codePage) {
  const UINT acp = ::GetACP();
  return static_cast<UINT>(codePage) == acp && acp != CP_UTF8;
}

// A one- or two-unit UTF-16 form of `c`; 0 for a value that is no character.
int ToUnits(char32_t c, wchar_t (&units)[2]) {
  if (c >= 0xD800 && c <= 0xDFFF) return 0;
  if (c < 0x10000) {
    units[0] = static_cast<wchar_t>(c);
    return 1;
  }
  if (c > 0x10FFFF) return 0;
  const char32_t v = c - 0x10000;
  units[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
  units[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

std::u32string FromUnits(const wchar_t* units, int n) {
  std::u32string out;
  for (int i = 0; i < n; ++i) {
    const char32_t u = static_cast<char32_t>(units[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const char32_t low = static_cast<char32_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        ++i;
        continue;
      }
    }
    out += u;
  }
  return out;
}


// The sort key the system gives `text`.
std::string SortKey(int codePage, std::string_view text) {
  constexpr DWORD flags = LCMAP_SORTKEY | kCompareFlags;
  std::string key;
  if (TakenAsIs(codePage)) {
    // The empty text is refused with length 0; as a terminated text it gives the key all equal texts get.
    const char* src = text.empty() ? "" : text.data();
    const int len = text.empty() ? -1 : static_cast<int>(text.size());
    key.resize(text.size() * 6 + 16);
    int n = ::LCMapStringA(LOCALE_USER_DEFAULT, flags, src, len, key.data(), static_cast<int>(key.size()));
    if (n == 0) {
      n = ::LCMapStringA(LOCALE_USER_DEFAULT, flags, src, len, nullptr, 0);
      key.resize(static_cast<std::size_t>(n > 0 ? n : 0));
      if (n > 0) n = ::LCMapStringA(LOCALE_USER_DEFAULT, flags, src, len, key.data(), n);
    }
    key.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return key;
  }
  const std::wstring wide = Wide(text, static_cast<UINT>(codePage));
  const wchar_t* src = wide.empty() ? L"" : wide.data();
  const int len = wide.empty() ? -1 : static_cast<int>(wide.size());
  key.resize(wide.size() * 12 + 16);
  // With LCMAP_SORTKEY the destination counts bytes, whatever the "W".
  int n = ::LCMapStringW(LOCALE_USER_DEFAULT, flags, src, len, reinterpret_cast<wchar_t*>(key.data()),
                         static_cast<int>(key.size()));
  if (n == 0) {
    n = ::LCMapStringW(LOCALE_USER_DEFAULT, flags, src, len, nullptr, 0);
    key.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0)
      n = ::LCMapStringW(LOCALE_USER_DEFAULT, flags, src, len, reinterpret_cast<wchar_t*>(key.data()), n);
  }
  key.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return key;
}

// Most texts compared are identifiers of plain ASCII, and asking the system for each costs more than the
// whole rest of a merge. For the ASCII characters whose sort key, under the user's locale, is one
// primary weight of two bytes, a text made only of them has for key those weights in order, then the
// key of the empty text: checked once for every such character, every pair of them and a sample of
// longer texts, and not used at all if any disagrees (a locale whose letters combine, say).
struct AsciiWeights : TAsciiKeys {
  bool Usable = false;

  bool Covers(std::string_view text) const { return Usable && TAsciiKeys::Covers(text); }
  std::string Key(std::string_view text) const {
    std::string key(text.size() * 2 + Suffix.size(), '\0');
    KeyInto(text, key.data());
    return key;
  }
};

AsciiWeights MeasureWeights(int codePage) {
  AsciiWeights w;
  w.Suffix = SortKey(codePage, {});
  if (w.Suffix.empty()) return w;
  std::string simple;
  for (int c = 0x20; c < 0x7F; ++c) {
    const std::string key = SortKey(codePage, std::string(1, static_cast<char>(c)));
    if (key.size() == w.Suffix.size() + 2 && key.compare(2, std::string::npos, w.Suffix) == 0) {
      w.Simple[static_cast<std::size_t>(c)] = true;
      w.Weight[static_cast<std::size_t>(c)] = {key[0], key[1]};
      simple += static_cast<char>(c);
    }
  }
  w.Usable = true;
  for (char a : simple)
    for (char b : simple) {
      const std::string text{a, b};
      if (SortKey(codePage, text) != w.Key(text)) return AsciiWeights{};
    }
  std::mt19937 rng(1252);
  for (int i = 0; i < 300 && !simple.empty(); ++i) {
    std::string text(3 + rng() % 14, ' ');
    for (char& ch : text) ch = simple[rng() % simple.size()];
    if (SortKey(codePage, text) != w.Key(text)) return AsciiWeights{};
  }
  return w;
}

const AsciiWeights& WeightsOf(int codePage) {
  // Asked once per comparison: the last answer is kept at hand (the measured weights never move).
  thread_local int lastPage = -1;
  thread_local const AsciiWeights* last = nullptr;
  if (codePage == lastPage) return *last;
  static std::mutex mutex;
  static std::map<int, AsciiWeights> measured;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = measured.find(codePage);
  if (it == measured.end()) it = measured.emplace(codePage, MeasureWeights(codePage)).first;
  lastPage = codePage;
  last = &it->second;
  return it->second;
}

}  // namespace

std::string SystemCodeset() {
  const UINT acp = ::GetACP();
  return acp == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(acp);
}

bool SingleByteTable(int codePage, char32_t (&table)[256]) {
  CPINFOEXW info{};
  if (codePage <= 0 || !::GetCPInfoExW(static_cast<UINT>(codePage), 0, &info) || info.MaxCharSize != 1) return false;
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t out[2];
    const int n = ::MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    table[b] = n == 1 ? static_cast<char32_t>(out[0]) : char32_t{0xFFFD};
  }
  return true;
}

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  // Where simple case folding and lower case part: a lower-case letter with a folded form of its own, and
  // the dotted capital I, which only the Turkish folding changes.
  switch (c) {
    case 0x00B5: return 0x03BC;  // micro sign: Greek mu
    case 0x017F: return 0x0073;  // long s
    case 0x0130: return 0x0130;
    case 0x0345: return 0x03B9;
    case 0x03C2: return 0x03C3;  // final sigma
    case 0x03D0: return 0x03B2;
    case 0x03D1: return 0x03B8;
    case 0x03D5: return 0x03C6;
    case 0x03D6: return 0x03C0;
    case 0x03F0: return 0x03BA;
    case 0x03F1: return 0x03C1;
    case 0x03F5: return 0x03B5;
    case 0x1E9B: return 0x1E61;
    case 0x1E9E: return 0x00DF;  // capital sharp s
    case 0x1FBE: return 0x03B9;
    default: break;
  }
  wchar_t units[2];
  const int n = ToUnits(c, units);
  if (n == 0) return c;
  wchar_t lower[4];
  const int m = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, units, n, lower, 4, nullptr, nullptr, 0);
  if (m != n) return c;
  const std::u32string folded = FromUnits(lower, m);
  return folded.size() == 1 ? folded[0] : c;
}

std::u32string Decompose(char32_t c) {
  wchar_t units[2];
  const int n = ToUnits(c, units);
  if (n == 0) return std::u32string(1, c);
  // A canonical decomposition is at most four characters (eight units).
  wchar_t out[16];
  const int m = ::NormalizeString(NormalizationD, units, n, out, 16);
  if (m <= 0) return std::u32string(1, c);
  return FromUnits(out, m);
}

bool HasSystemComparison() { return true; }

bool SystemSameText(int codePage, std::string_view a, std::string_view b) {
  const AsciiWeights& weights = WeightsOf(codePage);
  if (weights.Covers(a) && weights.Covers(b)) return weights.SameKey(a, b);
  // An empty view may have no address, which the system refuses even with a length of 0.
  if (TakenAsIs(codePage))
    return ::CompareStringA(LOCALE_USER_DEFAULT, kCompareFlags, a.empty() ? "" : a.data(), static_cast<int>(a.size()),
                            b.empty() ? "" : b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
  const std::wstring wa = Wide(a, static_cast<UINT>(codePage)), wb = Wide(b, static_cast<UINT>(codePage));
  return ::CompareStringW(LOCALE_USER_DEFAULT, kCompareFlags, wa.data(), static_cast<int>(wa.size()), wb.data(),
                          static_cast<int>(wb.size())) == CSTR_EQUAL;
}


std::string SystemTextKey(int codePage, std::string_view text) {
  const AsciiWeights& weights = WeightsOf(codePage);
  return weights.Covers(text) ? weights.Key(text) : SortKey(codePage, text);
}

const TAsciiKeys* SystemAsciiKeys(int codePage) {
  const AsciiWeights& weights = WeightsOf(codePage);
  return weights.Usable ? &weights : nullptr;
}

}  // namespace jumelor::os
