// Shared helpers for the tests: fresh temporary folders, file bytes, readable byte diffs, code pages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace jumelor::test {

// File names are UTF-8 in the program. std::filesystem reads a plain std::string in the system's code
// page on Windows, so names go through these.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Path(const std::filesystem::path& path);

// A fresh folder, removed with the object.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` to `name` inside the folder and answers the full path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  std::string File(std::string_view name) const { return Utf8Path(path_ / PathOf(std::string(name))); }

private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);

// Success when equal; otherwise the first differing offset with the bytes around it in hex.
::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual);

// Success when `actual` is the French sentence `expected`, or that sentence with the system's own words
// for the cause in parentheses before its final period (Windows gives such words).
::testing::AssertionResult SameSentence(std::string_view expected, std::string_view actual);

// The two code pages every behaviour is checked under.
const CodePage& Utf8Cp();
const CodePage& Cp1252();

// The code pages as a test parameter: suites run every case under both.
struct CodePageParam {
  const char* Name;
  const CodePage& (*Get)();
};
inline constexpr CodePageParam kCodePages[] = {{"utf8", &Utf8Cp}, {"cp1252", &Cp1252}};
std::string CpName(const ::testing::TestParamInfo<CodePageParam>& info);
void PrintTo(const CodePageParam& p, std::ostream* os);

// Text in Windows-1252 from UTF-8 source literals, for readable fixtures.
std::string Win1252(std::string_view utf8);

}  // namespace jumelor::test
