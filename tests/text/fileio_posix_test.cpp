// Whole-file reading and writing on POSIX: permissions, the umask, symbolic links, a size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/testsupport.h"
#include "text/fileio.h"

namespace jumelor {
namespace {

std::size_t FilesIn(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ReadWholeFile, AnUnreadableFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  test::TempDir dir;
  std::string path = dir.Write("secret.csv", "x");
  ASSERT_EQ(0, chmod(path.c_str(), 0));
  try {
    ReadWholeFile(path);
    FAIL() << "no error";
  } catch (const EFileError& e) {
    EXPECT_EQ("Impossible d'ouvrir le fichier \"" + path + "\" : accès refusé.", std::string(e.what()));
  }
}

TEST(WriteWholeFileAtomically, ANewFileFollowsTheUmask) {
  test::TempDir dir;
  mode_t old = umask(027);
  std::string path = dir.File("new.csv");
  WriteWholeFileAtomically(path, "x");
  umask(old);
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

TEST(WriteWholeFileAtomically, WritesThroughASymbolicLink) {
  test::TempDir dir;
  std::string real = dir.Write("real.csv", "old");
  std::string link = dir.File("link.csv");
  std::filesystem::create_symlink(real, link);
  WriteWholeFileAtomically(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ("new", test::ReadBytes(real));
}

// A write that fails half-way (here: the file size limit) leaves the previous file as it was and no
// temporary file behind.
TEST(WriteWholeFileAtomically, AFailedWriteLeavesThePreviousFileIntact) {
  test::TempDir dir;
  std::string path = dir.Write("fusion.csv", "previous content\r\n");
  struct rlimit old {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  small.rlim_cur = 1000;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  std::string error;
  try {
    WriteWholeFileAtomically(path, std::string(5000, 'n'));
  } catch (const EFileError& e) {
    error = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ("Impossible d'écrire le fichier \"" + path + "\" : fichier trop gros.", error);
  EXPECT_EQ("previous content\r\n", test::ReadBytes(path));
  EXPECT_EQ(1u, FilesIn(dir.Path()));
}

TEST(WriteWholeFileAtomically, AReadOnlyFolderIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  test::TempDir dir;
  std::string path = dir.Write("fusion.csv", "previous");
  ASSERT_EQ(0, chmod(dir.Path().c_str(), 0500));
  EXPECT_THROW(WriteWholeFileAtomically(path, "new"), EFileError);
  chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ("previous", test::ReadBytes(path));
}

}  // namespace
}  // namespace jumelor
