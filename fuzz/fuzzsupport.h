// Shared by the fuzz targets: the two code pages, a failed property that stops the run with the
// input saved, a strict UTF-8 check, and the cutting of one input into several files.
#pragma once


#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "text/codepage.h"
#include "text/stringlist.h"

namespace jumelor::fuzz {

// A property that does not hold: say which, then abort so libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* file, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n*** property broken at %s:%d: %s\n%s\n", file, line, what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                                          \
  do {                                                                    \
    if (!(cond)) ::jumelor::fuzz::Fail(__FILE__, __LINE__, #cond, detail); \
  } while (0)

// Bytes as hex, cut after `max` bytes, for the failure reports.
inline std::string Hex(std::string_view s, std::size_t max = 96) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < max; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    out += ' ';
  }
  if (s.size() > max) out += "... (" + std::to_string(s.size()) + " bytes)";
  return out;
}

inline std::string Diff(std::string_view expected, std::string_view actual) {
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  std::size_t from = i > 16 ? i - 16 : 0;
  return "first difference at offset " + std::to_string(i) + " (expected " +
         std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
         ")\n  expected: " + Hex(expected.substr(std::min(from, expected.size())), 48) +
         "\n  actual:   " + Hex(actual.substr(std::min(from, actual.size())), 48);
}

// The two code pages every property is checked under.
inline const CodePage& Utf8Cp() {
  static auto cp = CodePage::Create("utf8");
  return *cp;
}
inline const CodePage& Cp1252() {
  static auto cp = CodePage::Create("cp1252");
  return *cp;
}

// Well-formed UTF-8 that the conversion to a UTF-8 code page keeps as it is: no overlong form, no
// encoded surrogate, nothing above U+10FFFF, and neither U+FFFE nor U+FFFF (which become "?").
inline bool StrictUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int len;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if ((len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || c > 0x10FFFF) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

// The ASCII bytes of a text other than "?", in order: what no conversion may lose, add or move,
// since every separator (";", CR, LF) is among them.
inline std::string AsciiSkeleton(std::string_view s) {
  std::string out;
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80 && ch != '?') out += ch;
  }
  return out;
}

// Cuts the input at every "\n~~~~\n": the parts, in order (one part when the marker is absent).
inline constexpr std::string_view PartMarker = "\n~~~~\n";
inline std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> parts;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (true) {
    // memmem, which libFuzzer watches, so it learns the marker by itself.
    const void* hit = memmem(p, static_cast<std::size_t>(end - p), PartMarker.data(), PartMarker.size());
    if (hit == nullptr) {
      parts.emplace_back(p, static_cast<std::size_t>(end - p));
      return parts;
    }
    const char* h = static_cast<const char*>(hit);
    parts.emplace_back(p, static_cast<std::size_t>(h - p));
    p = h + PartMarker.size();
  }
}

// A private scratch folder for the run, removed at a normal exit: under $JUMELOR_FUZZ_SCRATCH when
// set (tools/fuzz.sh points it at a folder it clears), else on /dev/shm, a memory file system.
inline const std::filesystem::path& ScratchDir() {
  // Never destroyed, so the exit handler below can still use it.
  static const std::filesystem::path* dir = [] {
    const char* env = std::getenv("JUMELOR_FUZZ_SCRATCH");
    std::filesystem::path base = env != nullptr && *env != '\0' ? std::filesystem::path(env)
                                 : std::filesystem::exists("/dev/shm")
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string folder;
    if (jumelor::os::CreateUniqueFolder(base.string(), "jumelor-fuzz-", folder)) {
      std::fputs("cannot create the scratch folder\n", stderr);
      std::abort();
    }
    auto* made = new std::filesystem::path(folder);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return made;
  }();
  return *dir;
}

// Writes `bytes` to `path` (replacing it) with plain POSIX calls; aborts on failure.
inline void PutFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// Plain models of the byte rules, written the slow obvious way, for the targets to check against.

// Lines of a text: a line ends at CR LF, a lone CR or a lone LF; a final break opens no line.
inline std::vector<std::string> ModelLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string cur;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
      open = true;
    }
  }
  if (open) lines.push_back(cur);
  return lines;
}

inline std::string ModelTrim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  return std::string(s.substr(b, e - b));
}

inline std::string ModelFold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

inline std::vector<std::string> Entries(const TStringList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.Count(); ++i) out.emplace_back(list.Get(i));
  return out;
}

}  // namespace jumelor::fuzz
