// Hostile cases through the real jumelor-cli that only POSIX systems meet: named pipes, /proc, full
// devices, a file-size limit, a full file system.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/hostile_cli.h"

namespace jumelor::test::hostile {
namespace {

struct RunOptions {
  std::string stdinPath = "/dev/null";
  std::optional<std::string> stdoutPath;  // standard output to this file instead of a capture
  rlim_t fileSizeLimit = RLIM_INFINITY;   // RLIMIT_FSIZE of the run, SIGXFSZ ignored
};

// Runs jumelor-cli with `args` under a UTF-8 locale, with the run's own limits. Standard error comes through a pipe (a file would
// fall under the run's file-size limit too); standard output goes to a file of `logs`.
CliRun RunCliLimited(const std::vector<std::string>& args, const TempDir& logs, const RunOptions& o) {
  const std::string out = logs.File("stdout");
  std::vector<std::string> argv{JUMELOR_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::string lcAll = "LC_ALL=C.UTF-8";
  char* env[] = {lcAll.data(), nullptr};

  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return CliRun{-1, "", "pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(o.stdinPath.c_str(), O_RDONLY);
    const int so = open(o.stdoutPath ? o.stdoutPath->c_str() : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || so < 0) _exit(126);
    dup2(in, 0);
    dup2(so, 1);
    dup2(errPipe[1], 2);
    if (o.fileSizeLimit != RLIM_INFINITY) {
      // The limit stops writes as a full disk does; ignored, its signal does not kill the program.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit l {o.fileSizeLimit, o.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &l) != 0) _exit(126);
    }
    execve(cargv[0], cargv.data(), env);
    _exit(127);
  }
  close(errPipe[1]);
  CliRun r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  for (;;) {
    struct pollfd p {errPipe[0], POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready > 0) {
      const ssize_t n = read(errPipe[0], buf, sizeof buf);
      if (n <= 0) break;  // the program (and whatever it started) closed its end
      r.Err.append(buf, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      r.Err += "\n*** stopped after 60 s: the run hung\n";
      break;
    }
  }
  close(errPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (r.Err.find("*** stopped after 60 s") != std::string::npos) r.Code = -1;
  if (!o.stdoutPath) r.Out = ReadBytes(out);
  return r;
}

// A named pipe nobody writes to: read as empty at once instead of waiting forever.
TEST_F(HostileCli, APipeNobodyWritesToIsReported) {
  const std::string fifo = logs.File("pipe_nobody_writes_to");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (bool asEnt : {true, false}) {
    SCOPED_TRACE(asEnt ? " as ENT" : " as students");
    const std::vector<std::string> before = FilesIn(dir.Path());
    const CliRun r = RunCli(Args(true, asEnt ? fifo : dir.File(SampleInput(Input::Ent)),
                                 asEnt ? dir.File(SampleInput(Input::Students)) : fifo, studentOut));
    ExpectRefused(r, {"Impossible de charger " + fifo, "aucune ligne"}, before);
  }
}

// Nothing can be created in /proc, not even by root.
TEST_F(HostileCli, OutputInsideProcIsReportedAndLosesNothing) {
  const std::string target = "/proc/jumelor-hostile-test.csv";
  for (bool report : {false, true}) {
    SCOPED_TRACE(report ? "as the review list" : "as the merged file");
    const std::vector<std::string> before = FilesIn(dir.Path());
    std::vector<std::string> args = Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)),
                                         report ? studentOut : target);
    if (report) {
      args.push_back("--rapport");
      args.push_back(target);
    }
    ExpectRefused(RunCli(args), {target, "Impossible d'écrire"}, before);
    EXPECT_FALSE(fs::exists(target));
  }
}

// An input read from a pipe that someone writes to: standard input, as in `... --ent /dev/stdin < f`.
TEST_F(HostileCli, InputFromAPipeIsRead) {
  const std::string out = dir.File("depuis_un_tube.csv");
  ProgramOptions o;
  o.Stdin = dir.File(SampleInput(Input::Ent));
  const CliRun r = RunCli(Args(true, "/dev/stdin", dir.File(SampleInput(Input::Students)), out), o);
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(out)));
}
// A full device, /dev/full's own numbers in a node of the test's folder: the machine's /dev/full
// stays out of reach of a fault that would replace it.
TEST_F(HostileCli, FullDeviceIsReportedAndStaysADevice) {
  const std::string full = dir.File("full");
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
  const std::vector<std::string> before = FilesIn(dir.Path());
  const CliRun r = RunCli(Args(false, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Teachers)), full));
  ExpectRefused(r, {full, "plus de place"}, before);
  struct stat st {};
  ASSERT_EQ(stat(full.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a regular file";
}
// Standard output on a full device: status 1 and a message, never a silent success.
TEST_F(HostileCli, FullStandardOutputIsReported) {
  RunOptions o;
  o.stdoutPath = "/dev/full";
  const std::vector<std::string> before = FilesIn(dir.Path());
  const CliRun r = RunCliLimited(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), "-"), logs, o);
  ExpectRefused(r, {"sortie standard", "plus de place"}, before);
}
// A size limit stops the write part way, as a full disk does: the earlier file stays whole.
TEST_F(HostileCli, WriteStoppedPartWayKeepsThePreviousFile) {
  RunOptions o;
  o.fileSizeLimit = 100;
  const std::vector<std::string> before = FilesIn(dir.Path());
  const CliRun r = RunCliLimited(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), studentOut), logs, o);
  ExpectRefused(r, {studentOut, "trop gros"}, before);
}
// A real full file system, in a mount namespace of this test's own that the program inherits.
TEST_F(HostileCli, FullDiskKeepsThePreviousFile) {
  if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace here";
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) GTEST_SKIP() << "cannot make mounts private";
  const fs::path disk = logs.Path() / "disk";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small file system";
  struct Unmount {
    std::string p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{disk.string()};

  const std::string out = (disk / "fusion.csv").string();
  WriteBytes(out, studentOutBytes);
  {
    const std::string block(4096, 'f');
    const int fd = open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }
  const std::vector<std::string> before = FilesIn(disk);
  const CliRun r = RunCli(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), out));
  EXPECT_EQ(r.Code, 1) << r.Err;
  EXPECT_NE(r.Err.find(out), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("plus de place"), std::string::npos) << r.Err;
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(out)));
  EXPECT_EQ(FilesIn(disk), before) << "a temporary file was left behind";
}
}  // namespace
}  // namespace jumelor::test::hostile
