// The program's folder under each platform's path rules, and reading one field-name file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "os/os.h"
#include "support/testsupport.h"
#include "text/fileio.h"

namespace jumelor::test {
namespace {

// Separators are passed in, so both platforms' rules run on either host. The folder keeps its
// final separator, and a file name can be appended to it directly; with no separator it is empty.
TEST(ProgramFolderTest, CutAfterTheLastSeparator) {
  struct {
    const char* name;
    const char* path;
    std::string_view separators;
    const char* folder;
  } cases[] = {
      {"linux_plain", "/usr/local/bin/jumelor", "/", "/usr/local/bin/"},
      {"linux_colon_is_a_name", "/home/a:b/jumelor", "/", "/home/a:b/"},
      {"linux_backslash_is_a_name", "/opt/x\\y/jumelor", "/", "/opt/x\\y/"},
      {"linux_no_separator", "jumelor", "/", ""},
      {"linux_root", "/jumelor", "/", "/"},
      {"windows_backslash", "C:\\Programmes\\Jumelor\\jumelor.exe", "\\/:", "C:\\Programmes\\Jumelor\\"},
      {"windows_slash_last", "C:\\Programmes/Jumelor/jumelor.exe", "\\/:", "C:\\Programmes/Jumelor/"},
      {"windows_drive_only", "C:jumelor.exe", "\\/:", "C:"},
      {"windows_no_separator", "jumelor.exe", "\\/:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgramFolder(c.path, c.separators), c.folder);
  }
  // The system's own separators: a colon cuts a path only on Windows.
  EXPECT_EQ(ProgramFolder("/home/a:b/jumelor"), "/home/a:b/");
  EXPECT_EQ(ProgramFolder("C:jumelor.exe"), os::PathSeparator() == '/' ? "" : "C:");
}

// Copies the entries out in order, so that one comparison checks count, order and content.
std::vector<std::string> Entries(const TStringList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

// A line's place says which field it names, so a blank line gives an empty name instead of being
// skipped. A final break closes the last name and opens no other: "Nom\nPrenom\n\n" gives three
// entries, the third empty. Only ASCII letters change case: the byte E9 stays as it is, as does a
// leading UTF-8 mark.
TEST(ReadFieldNameFileTest, LinesFoldedTrimmedBytesKept) {
  struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"crlf", "Nom\r\n Prenom \r\n", {"NOM", "PRENOM"}},
      {"lf", "Nom\n Prenom \n", {"NOM", "PRENOM"}},
      {"cr", "Nom\r Prenom \r", {"NOM", "PRENOM"}},
      {"no_final_break", "Nom\r\n Prenom ", {"NOM", "PRENOM"}},
      {"second_final_break_adds_an_empty_name", "Nom\nPrenom\n\n", {"NOM", "PRENOM", ""}},
      {"blank_line_keeps_its_place", "Nom\n \t \nPrenom\n", {"NOM", "", "PRENOM"}},
      {"tabs_and_inner_blanks", "\tdate de  naissance\t\n", {"DATE DE  NAISSANCE"}},
      {"accents_stay_as_bytes", "pr\xE9nom\n", {"PR\xE9NOM"}},
      {"mark_stays_in_front", "\xEF\xBB\xBFNom\n", {"\xEF\xBB\xBFNOM"}},
      {"empty_file", "", {}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("noms.txt", c.bytes);
    TStringList list;
    // Must be gone after the read: the names replace the list and are not added to it. The empty
    // file shows it best, since nothing else would hide the old entry.
    list.Add("left over");
    ReadFieldNameFile(list, dir.Path().string() + "/", "noms.txt");
    EXPECT_EQ(Entries(list), c.names);
  }
}

TEST(ReadFieldNameFileTest, UnreadableFileLeavesTheListAsItWas) {
  TempDir dir;
  TStringList list;
  list.Add("KEPT");
  // The list may be emptied only once the bytes are in hand, or a failed read would lose KEPT.
  EXPECT_THROW(ReadFieldNameFile(list, dir.Path().string() + "/", "absent.txt"), EFileError);
  EXPECT_EQ(Entries(list), std::vector<std::string>{"KEPT"});
  // A folder of that name cannot be read either.
  std::filesystem::create_directory(dir.Path() / "folder.txt");
  // POSIX lets a folder be opened for reading and fails only at the read itself, so this takes a
  // later way out than the absent file.
  EXPECT_THROW(ReadFieldNameFile(list, dir.Path().string() + "/", "folder.txt"), EFileError);
  EXPECT_EQ(Entries(list), std::vector<std::string>{"KEPT"});
}

}  // namespace
}  // namespace jumelor::test
