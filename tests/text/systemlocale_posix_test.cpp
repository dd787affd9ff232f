// The system's code page as a real process picks it up from its locale, including a Windows-1252
// locale compiled for the test with localedef.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testsupport.h"
#include "text/codepage.h"

namespace jumelor {
namespace {

struct HelperRun {
  int status = -1;
  std::string out;
};

// Runs the helper with nothing of our environment but LOCPATH and LC_ALL. (glibc keeps a few bytes
// for good when it loads a locale from LOCPATH; a sanitizer build must not count them against us.)
HelperRun RunHelper(const std::string& locpath, const std::string& lcAll, const std::string& file = "") {
  std::string cmd = "env -i ASAN_OPTIONS=detect_leaks=0";
  if (!locpath.empty()) cmd += " LOCPATH='" + locpath + "'";
  cmd += " LC_ALL='" + lcAll + "' '" JUMELOR_PRINT_ENCODING "'";
  if (!file.empty()) cmd += " '" + file + "'";
  HelperRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

class SystemLocaleTest : public ::testing::Test {
protected:
  // Compiling a locale takes a few seconds: once for the suite.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    for (const char* charmap : {"CP1252", "ISO-8859-15"}) {
      std::string out = dir_->File(std::string("fr_FR.") + charmap);
      std::string cmd = std::string("localedef -c -i fr_FR -f ") + charmap + " '" + out + "' >/dev/null 2>&1";
      int status = std::system(cmd.c_str());
      (void)status;  // warnings give a non-zero status; the folder tells whether it worked
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static bool Compiled(const char* name) { return std::filesystem::is_directory(dir_->Path() / name); }

  static test::TempDir* dir_;
};

test::TempDir* SystemLocaleTest::dir_ = nullptr;

TEST_F(SystemLocaleTest, AWindows1252LocaleGivesCp1252) {
  ASSERT_TRUE(Compiled("fr_FR.CP1252")) << "localedef -i fr_FR -f CP1252 failed";
  HelperRun r = RunHelper(dir_->Path().string(), "fr_FR.CP1252");
  ASSERT_EQ(0, r.status);
  EXPECT_EQ("cp1252", FirstLine(r.out));
}

TEST_F(SystemLocaleTest, OtherLocales) {
  ASSERT_TRUE(Compiled("fr_FR.ISO-8859-15"));
  struct Case {
    const char* name;
    std::string locpath;
    const char* lcAll;
    const char* encoding;
  } cases[] = {
      {"iso_8859_15", dir_->Path().string(), "fr_FR.ISO-8859-15", "cp28605"},
      {"c_locale_is_utf8", "", "C", "utf8"},
      {"posix_locale_is_utf8", "", "POSIX", "utf8"},
      {"c_utf8", "", "C.UTF-8", "utf8"},
      {"unknown_locale_falls_back_to_c", "", "xx_XX.NOPE", "utf8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HelperRun r = RunHelper(c.locpath, c.lcAll);
    ASSERT_EQ(0, r.status);
    EXPECT_EQ(c.encoding, FirstLine(r.out));
  }
}

// The whole road of a load in a real Windows-1252 process: a UTF-8 file comes out in Windows-1252,
// a Windows-1252 file comes out unchanged.
TEST_F(SystemLocaleTest, ALoadInAWindows1252Process) {
  ASSERT_TRUE(Compiled("fr_FR.CP1252"));
  struct Case {
    const char* name;
    std::string file;
    std::string text;
  } cases[] = {
      {"utf8_file", "Zoé;Œuvre;5 €;ł\r\n", "Zo\xE9;\x8Cuvre;5 \x80;?\r\n"},
      {"utf8_bom_file", "\xEF\xBB\xBF" "é", "\xE9"},
      {"cp1252_file", "Zo\xE9;\x8Cuvre;\x92\r\n", "Zo\xE9;\x8Cuvre;\x92\r\n"},
      {"utf16le_bom_file", std::string("\xFF\xFE\xE9\0S\x01", 6), "\xE9\x9C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_->Write(std::string(c.name) + ".csv", c.file);
    HelperRun r = RunHelper(dir_->Path().string(), "fr_FR.CP1252", path);
    ASSERT_EQ(0, r.status);
    EXPECT_TRUE(test::BytesEqual("cp1252\n" + c.text, r.out));
  }
}

}  // namespace
}  // namespace jumelor
