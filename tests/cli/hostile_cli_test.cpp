// Hostile inputs and outputs through the real jumelor-cli. Every case starts where the user already
// has merged files from the samples; a hostile run must end with status 1 and a French message on
// standard error naming the file (or with a correct merge), and must leave the earlier merged files
// byte for byte, with no temporary file beside them. A run that does not end within a minute fails.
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

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hostile/hostile_inputs.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;
using namespace hostile;

struct CliRun {
  int Code = -1;  // exit status; 128 + signal; -1 when it had to be stopped
  std::string Out;
  std::string Err;
};

struct RunOptions {
  std::string stdinPath = "/dev/null";
  std::optional<std::string> stdoutPath;  // standard output to this file instead of a capture
  rlim_t fileSizeLimit = RLIM_INFINITY;   // RLIMIT_FSIZE of the run, SIGXFSZ ignored
};

// Runs jumelor-cli with `args` under a UTF-8 locale. Standard error comes through a pipe (a file would
// fall under the run's file-size limit too); standard output goes to a file of `logs`.
CliRun RunCli(const std::vector<std::string>& args, const TempDir& logs, const RunOptions& o = {}) {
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

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t CountLines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class HostileCli : public ::testing::Test {
protected:
  HostileCli() {
    for (const char* f : {"noms_champs_ent.txt", "noms_champs_pronote.txt", "noms_champs_pronote_profs.txt"})
      dir.Write(f, Sample(f));
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) dir.Write(SampleInput(i), Sample(SampleInput(i)));
    studentOut = dir.File("fusion_eleves.csv");
    teacherOut = dir.File("fusion_profs.csv");
    // The files the user already has.
    CliRun s = RunCli(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), studentOut), logs);
    EXPECT_EQ(s.Code, 0) << s.Err;
    CliRun t = RunCli(Args(false, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Teachers)), teacherOut), logs);
    EXPECT_EQ(t.Code, 0) << t.Err;
    studentOutBytes = ReadBytes(studentOut);
    teacherOutBytes = ReadBytes(teacherOut);
    studentRows = CountLines(studentOutBytes) - 1;
    teacherRows = CountLines(teacherOutBytes) - 1;
  }

  std::vector<std::string> Args(bool students, const std::string& ent, const std::string& pronote, const std::string& out) const {
    return {students ? "eleves" : "profs", "--ent", ent, students ? "--eleves" : "--profs", pronote, "--sortie", out,
            "--champs", dir.Path().string()};
  }

  // Status 1, the message parts on standard error, and the earlier files as they were.
  void ExpectRefused(const CliRun& r, const std::vector<std::string>& inMessage, const std::vector<std::string>& filesBefore) {
    EXPECT_EQ(r.Code, 1) << r.Err;
    for (const std::string& part : inMessage) EXPECT_NE(r.Err.find(part), std::string::npos) << r.Err << "\nlacks: " << part;
    ExpectOutputsIntact(filesBefore);
  }

  void ExpectOutputsIntact(const std::vector<std::string>& filesBefore) {
    EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
    EXPECT_TRUE(BytesEqual(teacherOutBytes, ReadBytes(teacherOut)));
    EXPECT_EQ(FilesIn(dir.Path()), filesBefore) << "a file was left behind or removed";
  }

  TempDir dir;
  TempDir logs;
  std::string studentOut, teacherOut, studentOutBytes, teacherOutBytes;
  std::size_t studentRows = 0, teacherRows = 0;
};

// Each hostile file as the ENT file of a student merge, as the student export, as the teacher export.
TEST_F(HostileCli, HostileFilesGetTheirMessageAndLoseNothing) {
  for (const FileCase& c : HostileFiles()) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      SCOPED_TRACE(std::string(c.name) + " as " + InputName(i));
      const std::string path = logs.Write(std::string("hostile_") + c.name, c.bytes(i));
      const bool students = i != Input::Teachers;
      const std::string out = students ? studentOut : teacherOut;
      const std::vector<std::string> before = FilesIn(dir.Path());
      const CliRun r = RunCli(Args(students, i == Input::Ent ? path : dir.File(SampleInput(Input::Ent)),
                                i == Input::Ent ? dir.File(SampleInput(Input::Students)) : path, out),
                           logs);
      switch (c.outcome) {
        case Outcome::Loaded: {
          EXPECT_EQ(r.Code, 0) << r.Err;
          // The merged file: its header and one line per row of the export.
          const std::size_t rows = i == Input::Ent ? studentRows : c.rows;
          EXPECT_EQ(CountLines(ReadBytes(out)), rows + 1);
          EXPECT_EQ(FilesIn(dir.Path()), before);
          // Back to the file the user had, for the next case.
          WriteBytes(out, students ? studentOutBytes : teacherOutBytes);
          break;
        }
        case Outcome::Refused:
          ExpectRefused(r, WithPath(c.inMessage, path), before);
          break;
        case Outcome::EndsProgram:
          ExpectRefused(r, c.inMessage, before);
          break;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Input paths that cannot be read, or read from a pipe.
TEST_F(HostileCli, UnreadableInputsAreReported) {
  const std::string fifo = logs.File("pipe_nobody_writes_to");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteBytes(logs.File("a_file"), "x");
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> inMessage;
  } cases[] = {
      {"missing", logs.File("absent.csv"), {"Impossible de charger " + logs.File("absent.csv")}},
      {"folder", logs.Path().string(), {"Impossible de charger " + logs.Path().string()}},
      {"under_a_regular_file", logs.File("a_file") + "/x.csv", {"Impossible de charger " + logs.File("a_file") + "/x.csv"}},
      // Nobody writes to it: read as empty at once instead of waiting forever.
      {"pipe_nobody_writes_to", fifo, {"Impossible de charger " + fifo, "aucune ligne"}},
  };
  for (const Case& c : cases) {
    for (bool asEnt : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (asEnt ? " as ENT" : " as students"));
      const std::vector<std::string> before = FilesIn(dir.Path());
      const CliRun r = RunCli(Args(true, asEnt ? c.path : dir.File(SampleInput(Input::Ent)),
                                asEnt ? dir.File(SampleInput(Input::Students)) : c.path, studentOut),
                           logs);
      ExpectRefused(r, c.inMessage, before);
    }
  }
}

// An empty file name is a usage error: status 2 and its message, nothing written.
TEST_F(HostileCli, EmptyFileNameIsRefused) {
  for (bool asEnt : {true, false}) {
    SCOPED_TRACE(asEnt ? "as ENT" : "as students");
    const std::vector<std::string> before = FilesIn(dir.Path());
    const CliRun r = RunCli(Args(true, asEnt ? "" : dir.File(SampleInput(Input::Ent)),
                                 asEnt ? dir.File(SampleInput(Input::Students)) : "", studentOut),
                            logs);
    EXPECT_EQ(r.Code, 2) << r.Err;
    EXPECT_NE(r.Err.find("attend un nom de fichier"), std::string::npos) << r.Err;
    ExpectOutputsIntact(before);
  }
}

// An input read from a pipe that someone writes to: standard input, as in `... --ent /dev/stdin < f`.
TEST_F(HostileCli, InputFromAPipeIsRead) {
  const std::string out = dir.File("depuis_un_tube.csv");
  const CliRun r = RunCli(Args(true, "/dev/stdin", dir.File(SampleInput(Input::Students)), out), logs,
                       RunOptions{dir.File(SampleInput(Input::Ent))});
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(out)));
}

// Outputs that cannot be written.
TEST_F(HostileCli, UnwritableOutputsAreReportedAndLoseNothing) {
  struct Case {
    const char* name;
    std::string target;
    const char* reason;
  } cases[] = {
      {"under_a_regular_file", studentOut + "/x.csv", "n'est pas un dossier"},
      {"missing_folder", dir.File("absent") + "/x.csv", "introuvable"},
      {"folder_itself", dir.Path().string(), "dossier"},
      // Nothing can be created in /proc, not even by root.
      {"inside_proc", "/proc/jumelor-hostile-test.csv", "Impossible d'écrire"},
  };
  for (const Case& c : cases) {
    for (bool report : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (report ? " as the review list" : " as the merged file"));
      const std::vector<std::string> before = FilesIn(dir.Path());
      std::vector<std::string> args = Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)),
                                           report ? studentOut : c.target);
      if (report) {
        args.push_back("--rapport");
        args.push_back(c.target);
      }
      const CliRun r = RunCli(args, logs);
      ExpectRefused(r, {c.target, c.reason}, before);
      EXPECT_FALSE(fs::exists("/proc/jumelor-hostile-test.csv"));
    }
  }
}

// A full device, /dev/full's own numbers in a node of the test's folder: the machine's /dev/full
// stays out of reach of a fault that would replace it.
TEST_F(HostileCli, FullDeviceIsReportedAndStaysADevice) {
  const std::string full = dir.File("full");
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
  const std::vector<std::string> before = FilesIn(dir.Path());
  const CliRun r = RunCli(Args(false, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Teachers)), full), logs);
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
  const CliRun r = RunCli(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), "-"), logs, o);
  ExpectRefused(r, {"sortie standard", "plus de place"}, before);
}

// A size limit stops the write part way, as a full disk does: the earlier file stays whole.
TEST_F(HostileCli, WriteStoppedPartWayKeepsThePreviousFile) {
  RunOptions o;
  o.fileSizeLimit = 100;
  const std::vector<std::string> before = FilesIn(dir.Path());
  const CliRun r = RunCli(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), studentOut), logs, o);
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
  const CliRun r = RunCli(Args(true, dir.File(SampleInput(Input::Ent)), dir.File(SampleInput(Input::Students)), out), logs);
  EXPECT_EQ(r.Code, 1) << r.Err;
  EXPECT_NE(r.Err.find(out), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("plus de place"), std::string::npos) << r.Err;
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(out)));
  EXPECT_EQ(FilesIn(disk), before) << "a temporary file was left behind";
}

}  // namespace
}  // namespace jumelor::test
