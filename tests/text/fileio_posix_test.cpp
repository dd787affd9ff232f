// Reading and saving on Linux: permissions, the umask, symbolic links, a size limit, and the save after
// an earlier run ended in the middle of its own: its temporary file is removed by the next save of the
// same file, while the temporary file of a run still writing is left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/testsupport.h"
#include "text/fileio.h"

namespace jumelor {
namespace {

namespace fs = std::filesystem;

std::size_t FilesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A child process that starts saving `path` and stops for good after its first piece, as a run does
// when the machine is slow; answers its pid once its temporary file is on the disk.
pid_t StartStalledSave(const std::string& path, const fs::path& dir) {
  const std::set<std::string> before = Names(dir);
  const pid_t pid = fork();
  if (pid == 0) {
    bool first = true;
    try {
      WriteWholeFileAtomically(path, [&]() -> std::string_view {
        if (!first) pause();
        first = false;
        return "le début d'une fusion\r\n";
      });
    } catch (...) {
    }
    _exit(0);
  }
  for (int i = 0; i < 500 && Names(dir).size() == before.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pid;
}

TEST(WriteWholeFileAtomically, RemovesTheLeftoverOfAnEndedRunButNotOfALiveOne) {
  test::TempDir dir;
  const std::string path = dir.Write("fusion.csv", "hier\r\n");

  const pid_t live = StartStalledSave(path, dir.Path());
  ASSERT_GT(live, 0);
  std::set<std::string> names = Names(dir.Path());
  ASSERT_EQ(names.size(), 2u);
  names.erase("fusion.csv");
  const std::string liveTemp = *names.begin();
  ASSERT_EQ(liveTemp.rfind(".fusion.csv.", 0), 0u) << liveTemp;

  // Another save meanwhile: the live run's file stays.
  WriteWholeFileAtomically(path, "aujourd'hui\r\n");
  EXPECT_EQ(test::ReadBytes(path), "aujourd'hui\r\n");
  EXPECT_TRUE(fs::exists(dir.Path() / liveTemp));

  // Killed while writing, as a user's kill -9 or a power cut: the earlier file is whole, and the
  // next save removes the leftover.
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  EXPECT_EQ(test::ReadBytes(path), "aujourd'hui\r\n");
  EXPECT_TRUE(fs::exists(dir.Path() / liveTemp));
  WriteWholeFileAtomically(path, "demain\r\n");
  EXPECT_EQ(test::ReadBytes(path), "demain\r\n");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"fusion.csv"});
}

TEST(WriteWholeFileAtomically, LeavesFilesThatOnlyLookLikeLeftovers) {
  test::TempDir dir;
  const std::string path = dir.File("fusion.csv");
  // Another file's leftover, names of another shape, and a folder of the leftovers' shape.
  const std::set<std::string> others = {".autre.csv.A1b2C3", ".fusion.csv.bak", ".fusion.csv.A1b2C", ".fusion.csv.A1b2C3D",
                                        "fusion.csv.A1b2C3", ".fusion.csv.A1-2C3"};
  for (const std::string& name : others) dir.Write(name, "à garder");
  fs::create_directory(dir.Path() / ".fusion.csv.Dossie");
  WriteWholeFileAtomically(path, "x\r\n");
  std::set<std::string> expected = others;
  expected.insert("fusion.csv");
  expected.insert(".fusion.csv.Dossie");
  EXPECT_EQ(Names(dir.Path()), expected);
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
