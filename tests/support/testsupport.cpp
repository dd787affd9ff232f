#include "support/testsupport.h"

#include "os/os.h"

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

namespace jumelor::test {

TempDir::TempDir() {
  std::string made;
  // A true result is the failure; the folder's name comes back in made.
  if (os::CreateUniqueFolder(Utf8Path(std::filesystem::temp_directory_path()), "jumelor-test-", made))
    throw std::runtime_error("no fresh temporary folder");
  path_ = PathOf(made);
}

TempDir::~TempDir() {
  // With an error code neither call below reports failure by throwing, as a destructor requires;
  // what cannot be removed stays.
  std::error_code ec;
  // Folders a test made unwritable must still go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::string p = File(name);
  WriteBytes(p, bytes);
  return p;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  // An empty file sets the failbit of ss, and ss.str() still gives the empty text.
  ss << in.rdbuf();
  return ss.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

static std::string HexAround(std::string_view s, std::size_t at) {
  std::ostringstream os;
  std::size_t from = at >= 8 ? at - 8 : 0;
  // Up to eight bytes before the offset and eight from it on: offset 10 of 12 bytes shows 2 to 11,
  // with byte 10 in brackets. When the offset is the end of s, nothing is bracketed.
  std::size_t to = std::min(s.size(), at + 8);
  for (std::size_t i = from; i < to; ++i) {
    if (i == at) os << '[';
    os << std::hex << std::setw(2) << std::setfill('0')
       << static_cast<unsigned>(static_cast<unsigned char>(s[i]));
    os << (i == at ? "] " : " ");
  }
  return os.str();
}

::testing::AssertionResult BytesEqual(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // When one text is the beginning of the other, i ends at the shorter length.
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << i << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\n  expected: " << HexAround(expected, i)
         << "\n  actual:   " << HexAround(actual, i);
}

::testing::AssertionResult SameSentence(std::string_view expected, std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  if (!expected.empty() && expected.back() == '.') {
    const std::string_view stem = expected.substr(0, expected.size() - 1);
    // The 4 counts " (" and ")."; a longer text has at least one character between the
    // parentheses.
    if (actual.size() > stem.size() + 4 && actual.substr(0, stem.size()) == stem &&
        actual.substr(stem.size(), 2) == " (" && actual.substr(actual.size() - 2) == ").")
      return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "expected: " << expected << "\n  actual: " << actual;
}

const CodePage& Utf8Cp() {
  static auto cp = CodePage::Create("utf8");
  return *cp;
}

const CodePage& Cp1252() {
  static auto cp = CodePage::Create("cp1252");
  return *cp;
}

std::string Win1252(std::string_view utf8) { return Cp1252().FromUtf8(utf8); }

std::string CpName(const ::testing::TestParamInfo<CodePageParam>& info) { return info.param.Name; }
void PrintTo(const CodePageParam& p, std::ostream* os) { *os << p.Name; }

}  // namespace jumelor::test

#include "support/fakeplatform.h"

namespace jumelor::test {

bool FakePlatform::Execute(TFileDialog& dialog) {
  dialogsRun.push_back(dialog);
  if (answers.empty()) {
    ADD_FAILURE() << "a dialog was run with no answer scripted (initial name \"" << dialog.FileName << "\")";
    return false;
  }
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  // An empty answer is a cancelled dialog; it leaves nextCheck for the next one.
  if (!answer) return false;
  dialog.FileName = *answer;
  if (!dialog.CheckBox.empty() && nextCheck) dialog.Checked = *nextCheck;
  // Spent by an answered dialog even when that one has no check box.
  nextCheck.reset();
  return true;
}

bool FakePlatform::Ask(std::string_view text, std::string_view caption) {
  questions.push_back({std::string(text), std::string(caption), 0});
  if (replies.empty()) {
    ADD_FAILURE() << "a question was asked with no reply scripted: " << text;
    return false;
  }
  const bool yes = replies.front();
  replies.pop_front();
  return yes;
}

}  // namespace jumelor::test
