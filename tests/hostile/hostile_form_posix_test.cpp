// Hostile cases through the window's logic that only POSIX systems meet: a named pipe, /proc, a full
// device, a full file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile/hostile_form.h"

namespace jumelor::test::hostile {
namespace {

void SayHungAndStop(int) {
  static const char said[] = "\n*** the load waited 120 s: a read that waits for a pipe's writer hangs\n";
  [[maybe_unused]] auto n = ::write(2, said, sizeof said - 1);
  ::_exit(1);
}

// A named pipe nobody writes to, put where the chosen file was: read as empty at once instead of
// waiting forever.
TEST_P(HostileForm, FileReplacedByAPipeNobodyWritesToIsReported) {
  // A read that waits for a pipe's writer would hang here: end the test instead.
  ::signal(SIGALRM, SayHungAndStop);
  ::alarm(120);
  ExpectRacesRefused({{"file_replaced_by_a_pipe_nobody_writes_to", [](const std::string& p) {
                         fs::remove(p);
                         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
                       }}});
  ::alarm(0);
}

// Nothing can be created in /proc, not even by root.
TEST_P(HostileForm, SavingInsideProcIsReportedAndLosesNothing) {
  const std::string target = "/proc/jumelor-hostile-test.csv";
  for (bool students : {true, false}) {
    SCOPED_TRACE(students ? "students" : "teachers");
    platform.messages.clear();
    TakeSnapshots();
    const std::vector<std::string> before = FilesIn(dir.Path());
    platform.Answer(target);
    if (students) form->Button3Click();
    else form->Button5Click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].Caption, "Hélas...");
    EXPECT_NE(platform.messages[0].Text.find("Impossible d'écrire"), std::string::npos) << platform.messages[0].Text;
    EXPECT_NE(platform.messages[0].Text.find(target), std::string::npos) << platform.messages[0].Text;
    ExpectOthersIntact(std::nullopt);
    EXPECT_EQ(FilesIn(dir.Path()), before);
    EXPECT_FALSE(fs::exists(target));
  }
}

// /dev/full itself must stay a device: a node of the same device in the test's folder stands for it,
// so a fault cannot replace the machine's own.
TEST_P(HostileForm, SavingToAFullDeviceIsReportedAndKeepsTheDevice) {
  const std::string full = dir.File("full");
  if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
  TakeSnapshots();
  const std::vector<std::string> before = FilesIn(dir.Path());
  platform.Answer(full);
  form->Button3Click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].Text.find(full), std::string::npos) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find("plus de place"), std::string::npos) << platform.messages[0].Text;
  RecordMessage();
  struct stat st {};
  ASSERT_EQ(::stat(full.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a regular file";
  ExpectOthersIntact(std::nullopt);
  EXPECT_EQ(FilesIn(dir.Path()), before);
}

// A real full file system: a small memory file system in a mount namespace of this test's own, so
// nothing outside the test sees it.
TEST_P(HostileForm, FullDiskKeepsThePreviousFile) {
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) GTEST_SKIP() << "cannot make mounts private";
  const fs::path disk = dir.Path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small file system";
  struct Unmount {
    std::string p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{disk.string()};

  // The previous output, then filler until the disk is full.
  const std::string out = (disk / "fusion.csv").string();
  WriteBytes(out, studentOutBytes);
  {
    std::string block(4096, 'f');
    int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  TakeSnapshots();
  const std::vector<std::string> before = FilesIn(disk);
  platform.Answer(out);
  form->Button3Click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].Text.find(out), std::string::npos) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find("plus de place"), std::string::npos) << platform.messages[0].Text;
  RecordMessage();
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(out)));
  EXPECT_EQ(FilesIn(disk), before) << "a temporary file was left behind";
  ExpectOthersIntact(std::nullopt);
}

}  // namespace
}  // namespace jumelor::test::hostile
