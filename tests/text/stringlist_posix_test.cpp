// Saving a list on POSIX: the file's permissions survive its replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/testsupport.h"
#include "text/stringlist.h"

namespace jumelor {
namespace {

TEST(TStringList, SaveToFileReplacesAnExistingFileAndKeepsItsPermissions) {
  test::TempDir dir;
  std::string path = dir.Write("fusion.csv", "old content that is longer than the new one\r\n");
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  TStringList list;
  list.Add("new");
  list.SaveToFile(path);
  EXPECT_TRUE(test::BytesEqual("new\r\n", test::ReadBytes(path)));
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
}

}  // namespace
}  // namespace jumelor
