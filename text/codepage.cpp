#include "text/codepage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "os/os.h"
#include "text/utf.h"

namespace jumelor {

namespace {

// The 8-bit code pages offered, by Windows number, with the locale codesets and names that stand for
// each. Every one is ASCII in 00..7F.
struct KnownPage {
  int Number;
  const char* Codesets;  // normalised (upper case, no "-", "_", "." or " "), "|"-separated
};

constexpr KnownPage kPages[] = {
    {1250, "CP1250|WINDOWS1250"},
    {1251, "CP1251|WINDOWS1251"},
    {1252, "CP1252|WINDOWS1252"},
    {1253, "CP1253|WINDOWS1253"},
    {1254, "CP1254|WINDOWS1254"},
    {1255, "CP1255|WINDOWS1255"},
    {1256, "CP1256|WINDOWS1256"},
    {1257, "CP1257|WINDOWS1257"},
    {1258, "CP1258|WINDOWS1258"},
    {874, "CP874|WINDOWS874|TIS620"},
    {437, "CP437|IBM437"},
    {850, "CP850|IBM850"},
    {852, "CP852|IBM852"},
    {866, "CP866|IBM866"},
    {20866, "KOI8R"},
    {21866, "KOI8U"},
    {28591, "ISO88591|LATIN1"},
    {28592, "ISO88592|LATIN2"},
    {28593, "ISO88593"},
    {28594, "ISO88594"},
    {28595, "ISO88595"},
    {28596, "ISO88596"},
    {28597, "ISO88597"},
    {28598, "ISO88598"},
    {28599, "ISO88599|LATIN5"},
    {28603, "ISO885913|LATIN7"},
    {28605, "ISO885915|LATIN9"},
};

std::string Normalised(std::string_view s, bool upper) {
  std::string out;
  for (char ch : s) {
    if (ch == '-' || ch == '_' || ch == '.' || ch == ' ') continue;
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    out += ch;
  }
  return out;
}

bool CodesetMatches(const KnownPage& page, const std::string& codeset) {
  std::string_view all = page.Codesets;
  while (!all.empty()) {
    std::size_t bar = all.find('|');
    if (all.substr(0, bar) == codeset) return true;
    if (bar == std::string_view::npos) break;
    all.remove_prefix(bar + 1);
  }
  return false;
}

// Rewrites UTF-8 `text` in place: ASCII runs are kept as they are, and every other sequence (valid or
// not) is handed to `emit`, which writes its replacement at `w` and answers the new write position.
// The replacement of a sequence is never longer than the sequence, so writing never overtakes reading.
template <typename Emit>
std::size_t ConvertUtf8InPlace(char* text, std::size_t n, Emit emit) {
  auto* base = reinterpret_cast<unsigned char*>(text);
  const unsigned char* p = base;
  const unsigned char* end = base + n;
  std::size_t first = utf::AsciiPrefix(p, n);
  p += first;
  unsigned char* w = base + first;
  while (p < end) {
    std::size_t run = utf::AsciiPrefix(p, static_cast<std::size_t>(end - p));
    if (run) {
      if (w != p) std::memmove(w, p, run);
      w += run;
      p += run;
      if (p == end) break;
    }
    const utf::Step s = utf::DecodeStep(p, end);
    w = emit(w, p, s);
    p += s.Len;
  }
  return static_cast<std::size_t>(w - base);
}

char32_t FoldChar(char32_t c) { return os::FoldCase(c); }

inline char AsciiLower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch; }

class Utf8CodePage final : public CodePage {
public:
  using CodePage::FromUtf8InPlace;
  const std::string& Name() const override { return name_; }

  std::string FromUtf8(std::string_view utf8) const override {
    std::string out(utf8);
    FromUtf8InPlace(out);
    return out;
  }

  // Valid characters are kept byte for byte, everything else becomes "?"; the text never grows.
  std::size_t FromUtf8InPlace(char* text, std::size_t n) const override {
    return ConvertUtf8InPlace(text, n, [](unsigned char* w, const unsigned char* p, const utf::Step& s) {
      if (!s.Valid || s.Char == 0xFFFE || s.Char == 0xFFFF) {
        *w = '?';
        return w + 1;
      }
      for (std::size_t i = 0; i < s.Len; ++i) w[i] = p[i];
      return w + s.Len;
    });
  }

  std::string ToUtf8(std::string_view bytes) const override { return std::string(bytes); }

  bool SameText(std::string_view a, std::string_view b) const override {
    if (system_) return os::SystemSameText(65001, a, b);
    auto isAscii = [](std::string_view s) {
      return utf::AsciiPrefix(reinterpret_cast<const unsigned char*>(s.data()), s.size()) == s.size();
    };
    if (isAscii(a) && isAscii(b)) {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
      return true;
    }
    return LookupKey(a) == LookupKey(b);
  }

  const os::TAsciiKeys* AsciiKeys() const override { return system_ ? os::SystemAsciiKeys(65001) : nullptr; }

  // Each character by its simple case folding; bytes that form no character are kept as they are.
  // The key splits into the same sequences as the text (folded characters start with a lead or ASCII
  // byte, invalid sequences are copied), which is why equal keys mean equal texts.
  std::string LookupKey(std::string_view text) const override {
    if (system_) return os::SystemTextKey(65001, text);
    // ASCII, the usual identifier, is lower-cased in bulk; the first other byte hands over to the
    // character-by-character path, which gives ASCII the same bytes.
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    std::size_t ascii = utf::AsciiPrefix(p, text.size());
    std::string key;
    key.reserve(text.size() + 4);
    key.append(text.substr(0, ascii));
    for (char& ch : key) ch = AsciiLower(ch);
    p += ascii;
    while (p < end) {
      if (*p < 0x80) {
        key += AsciiLower(static_cast<char>(*p++));
        continue;
      }
      utf::Step s = utf::DecodeStep(p, end);
      if (s.Valid) {
        char buf[4];
        char* e = utf::Put(buf, FoldChar(s.Char));
        key.append(buf, static_cast<std::size_t>(e - buf));
      } else {
        key.append(reinterpret_cast<const char*>(p), s.Len);
      }
      p += s.Len;
    }
    return key;
  }

private:
  std::string name_ = "utf8";
  bool system_ = os::HasSystemComparison();
};

class SbcsCodePage final : public CodePage {
public:
  SbcsCodePage(int number, SingleByteTable table)
      : number_(number), name_("cp" + std::to_string(number)), table_(std::move(table)) {}

  using CodePage::FromUtf8InPlace;
  const std::string& Name() const override { return name_; }
  const SingleByteTable* Sbcs() const noexcept override { return &table_; }
  const unsigned char* KeyBytes() const noexcept override { return system_ ? nullptr : table_.KeyByte; }

  std::string FromUtf8(std::string_view utf8) const override {
    std::string out(utf8);
    FromUtf8InPlace(out);
    return out;
  }

  // Every sequence, valid or not, gives one byte, so the text never grows.
  std::size_t FromUtf8InPlace(char* text, std::size_t n) const override {
    return ConvertUtf8InPlace(text, n, [this](unsigned char* w, const unsigned char*, const utf::Step& s) {
      *w = s.Valid ? table_.Encode(s.Char) : static_cast<unsigned char>('?');
      return w + 1;
    });
  }

  std::string ToUtf8(std::string_view bytes) const override {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    char buf[4];
    for (char ch : bytes) {
      auto b = static_cast<unsigned char>(ch);
      if (b < 0x80) {
        out += ch;
      } else {
        char* e = utf::Put(buf, table_.ToUnicode[b]);
        out.append(buf, static_cast<std::size_t>(e - buf));
      }
    }
    return out;
  }

  bool SameText(std::string_view a, std::string_view b) const override {
    if (system_) return os::SystemSameText(number_, a, b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (table_.KeyByte[static_cast<unsigned char>(a[i])] != table_.KeyByte[static_cast<unsigned char>(b[i])])
        return false;
    return true;
  }

  const os::TAsciiKeys* AsciiKeys() const override { return system_ ? os::SystemAsciiKeys(number_) : nullptr; }

  std::string LookupKey(std::string_view text) const override {
    if (system_) return os::SystemTextKey(number_, text);
    std::string key(text);
    for (char& ch : key) ch = static_cast<char>(table_.KeyByte[static_cast<unsigned char>(ch)]);
    return key;
  }

private:
  int number_;
  std::string name_;
  SingleByteTable table_;
  bool system_ = os::HasSystemComparison();
};

// Builds the tables of an 8-bit code page from the system's conversion. Bytes it leaves undefined in
// 80..9F read as the C1 control of the same number, as Windows and browsers read the holes of
// Windows-1252; others as U+FFFD.
SingleByteTable BuildTable(int number) {
  SingleByteTable t{};
  if (!os::SingleByteTable(number, t.ToUnicode))
    throw std::invalid_argument("unknown code page " + std::to_string(number));
  for (int b = 0x80; b <= 0x9F; ++b)
    if (t.ToUnicode[b] == 0xFFFD) t.ToUnicode[b] = static_cast<char32_t>(b);
  // 00..7F are ASCII in every code page we offer; some systems' IBM PC tables swap a few controls there.
  for (int b = 0; b < 0x80; ++b) t.ToUnicode[b] = static_cast<char32_t>(b);

  t.FromBmp.assign(0x10000, -1);
  for (int b = 0; b < 256; ++b) {
    char32_t c = t.ToUnicode[b];
    if (c == 0xFFFD) continue;
    if (t.FromBmp[c] < 0) t.FromBmp[c] = static_cast<std::int16_t>(b);
  }
  for (int b = 0; b < 256; ++b) {
    char32_t c = t.ToUnicode[b];
    if (c == 0xFFFD) {
      t.KeyByte[b] = static_cast<unsigned char>(b);
      continue;
    }
    char32_t f = FoldChar(c);
    int rep = (f < 0x10000) ? t.FromBmp[f] : -1;
    if (rep < 0) {
      for (int o = 0; o < 256; ++o) {
        if (t.ToUnicode[o] != 0xFFFD && FoldChar(t.ToUnicode[o]) == f) {
          rep = o;
          break;
        }
      }
    }
    t.KeyByte[b] = static_cast<unsigned char>(rep);
  }
  return t;
}

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const CodePage> MakePage(int number) {
  static std::map<int, std::shared_ptr<const CodePage>> cache;
  std::lock_guard<std::mutex> lock(CacheMutex());
  auto it = cache.find(number);
  if (it != cache.end()) return it->second;
  auto page = std::make_shared<SbcsCodePage>(number, BuildTable(number));
  cache.emplace(number, page);
  return page;
}

std::shared_ptr<const CodePage> Utf8Page() {
  static auto page = std::make_shared<Utf8CodePage>();
  return page;
}

}  // namespace

void CodePage::FromUtf8InPlace(std::string& text) const { text.resize(FromUtf8InPlace(text.data(), text.size())); }

std::size_t CodePage::FromUtf8InPlace(char* text, std::size_t n) const {
  const std::string converted = FromUtf8(std::string_view(text, n));
  std::memcpy(text, converted.data(), converted.size());
  return converted.size();
}

bool CodePage::SameText(std::string_view a, std::string_view b) const { return LookupKey(a) == LookupKey(b); }

std::shared_ptr<const CodePage> CodePage::Create(std::string_view name) {
  std::string n = Normalised(name, false);
  if (n == "utf8") return Utf8Page();
  if (n == "iso88591" || n == "latin1") return MakePage(1252);
  if (n.size() > 2 && n.size() <= 8 && n.compare(0, 2, "cp") == 0 &&
      std::all_of(n.begin() + 2, n.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    if (n == "cp65001") return Utf8Page();
    int number = std::stoi(n.substr(2));
    for (const KnownPage& p : kPages)
      if (p.Number == number) return MakePage(p.Number);
    throw std::invalid_argument("unknown code page " + std::string(name));
  }
  std::string upper = Normalised(name, true);
  for (const KnownPage& p : kPages)
    if (CodesetMatches(p, upper)) return MakePage(p.Number);
  throw std::invalid_argument("unknown code page " + std::string(name));
}

std::shared_ptr<const CodePage> CodePage::FromCodeset(std::string_view codeset) {
  std::string upper = Normalised(codeset, true);
  for (const KnownPage& p : kPages)
    if (CodesetMatches(p, upper)) return MakePage(p.Number);
  // UTF-8, ASCII ("ANSI_X3.4-1968", the C and POSIX locales) and codesets without a table here.
  return Utf8Page();
}

const CodePage& SystemCodePage() {
  static const std::shared_ptr<const CodePage> page = CodePage::FromCodeset(os::SystemCodeset());
  return *page;
}

std::string SystemTextEncoding() { return SystemCodePage().Name(); }

bool LooksLikeUtf8(std::string_view bytes) noexcept {
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    p += utf::AsciiPrefix(p, static_cast<std::size_t>(end - p));
    if (p == end) break;
    unsigned char b = *p;
    std::size_t need;
    if (b >= 0xC0 && b <= 0xDF) need = 1;
    else if (b >= 0xE0 && b <= 0xEF) need = 2;
    else if (b >= 0xF0 && b <= 0xF7) need = 3;
    else return false;
    if (static_cast<std::size_t>(end - p) <= need) return false;
    for (std::size_t i = 1; i <= need; ++i)
      if (!utf::IsCont(p[i])) return false;
    p += need + 1;
  }
  return true;
}

std::string GuessTextEncoding(std::string_view bytes, const CodePage& sys) {
  if (bytes.empty()) return "";
  if (LooksLikeUtf8(bytes)) return "utf8";
  return sys.IsUtf8() ? "ISO-8859-1" : sys.Name();
}

namespace {

std::string ConversionName(std::string_view name, const CodePage& sys) {
  std::string n;
  for (char ch : name) {
    if (ch == '-') continue;
    n += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
  }
  if (n == "ansi") return ConversionName(sys.Name(), sys);
  return n;
}

// nullptr for a name no converter knows.
std::shared_ptr<const CodePage> PageNamed(const std::string& normalised) {
  try {
    return CodePage::Create(normalised);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::string ConvertTextEncoding(std::string_view text, std::string_view from, std::string_view to,
                                const CodePage& sys) {
  std::string f = ConversionName(from, sys);
  std::string t = ConversionName(to, sys);
  if (f == t || text.empty()) return std::string(text);
  auto fromPage = PageNamed(f);
  auto toPage = PageNamed(t);
  if (!fromPage || !toPage) return std::string(text);
  if (fromPage->IsUtf8()) return toPage->FromUtf8(text);
  std::string utf8 = fromPage->ToUtf8(text);
  if (toPage->IsUtf8()) return utf8;
  return toPage->FromUtf8(utf8);
}

std::string FileNameForMessage(std::string_view path, const CodePage& cp) {
  return os::FileNamesAreUtf8() ? Utf8Page()->FromUtf8(path) : cp.ForMessage(path);
}

std::string Utf8ToSystemCodePage(std::string_view utf8, const CodePage& sys) { return sys.FromUtf8(utf8); }

}  // namespace jumelor
