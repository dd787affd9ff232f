// Hostile inputs through the window's logic, under a UTF-8 and a Windows-1252 code page. Every case
// starts from a session where the three sample inputs are loaded and both merges saved; then the
// hostile file is loaded (or the merge saved somewhere hostile), and the case checks the message the
// user sees and that nothing the user had is lost: the other inputs' tables, this input's previous
// table when the load is refused, and the previously saved files, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/unit1.h"
#include "load/load.h"
#include "support/fakeplatform.h"
#include "hostile/hostile_inputs.h"
#include "support/testsupport.h"
#include "text/fields.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;
using namespace hostile;


// A fake desktop that can change the file system right after a dialog answered, before the handler
// reads the file: the file vanishes or changes between the user's choice and the read.
class RacingPlatform : public FakePlatform {
public:
  bool Execute(TFileDialog& dialog) override {
    const bool ok = FakePlatform::Execute(dialog);
    if (ok && afterAnswer) {
      auto act = std::move(afterAnswer);
      afterAnswer = nullptr;
      act(dialog.FileName);
    }
    return ok;
  }
  std::function<void(const std::string&)> afterAnswer;
};

// What the user had of one input before the hostile step.
struct InputSnapshot {
  explicit InputSnapshot(const TInputState& s)
      : lines(s.Lines), index(s.ColumnIndex), columns(s.Columns), loaded(s.Loaded) {}
  TStringList lines;
  TColumnIndex index;
  TColumnTable columns;
  bool loaded;
};

::testing::AssertionResult Intact(const InputSnapshot& before, const TInputState& now, bool flagToo) {
  if (!(now.Lines == before.lines)) return ::testing::AssertionFailure() << "the lines changed";
  if (!(now.ColumnIndex == before.index)) return ::testing::AssertionFailure() << "the column index changed";
  if (!(now.Columns == before.columns)) return ::testing::AssertionFailure() << "the column table changed";
  if (flagToo && now.Loaded != before.loaded) return ::testing::AssertionFailure() << "the loaded flag changed";
  return ::testing::AssertionSuccess();
}

// Every list of the table one entry per data line, as the merges need.
::testing::AssertionResult Consistent(const TInputState& s) {
  if (s.Lines.Count() == 0) return ::testing::AssertionFailure() << "no line";
  const std::size_t rows = s.Lines.Count() - 1;
  for (int k = 1; k <= s.Columns.Lists(); ++k) {
    if (s.Columns[k].Count() != rows)
      return ::testing::AssertionFailure() << "list " << k << " holds " << s.Columns[k].Count() << " entries for "
                                           << rows << " data lines";
  }
  return ::testing::AssertionSuccess();
}

class HostileForm : public ::testing::TestWithParam<CodePageParam> {
protected:
  HostileForm() {
    for (std::string_view f : {EntFieldFile, StudentFieldFile, TeacherFieldFile}) dir.Write(f, Sample(std::string(f)));
    platform.exeName = dir.File("jumelor");
    form = std::make_unique<TForm1>(platform, Cp());
    form->FormCreate();
    EXPECT_FALSE(form->Terminated());

    // The session the user already has: three inputs loaded, both merges saved.
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) Load(i, dir.Write(SampleInput(i), Sample(SampleInput(i))));
    EXPECT_TRUE(platform.messages.empty());
    studentOut = dir.File("fusion_eleves_parents_pronote.csv");
    teacherOut = dir.File("fusion_profs_pronote.csv");
    platform.Answer(studentOut);
    form->Button3Click();
    platform.Answer(teacherOut);
    form->Button5Click();
    EXPECT_TRUE(platform.messages.empty());
    studentOutBytes = ReadBytes(studentOut);
    teacherOutBytes = ReadBytes(teacherOut);
    EXPECT_EQ(studentOutBytes, form->MergedStudentLines.Text());
  }

  const CodePage& Cp() const { return GetParam().Get(); }

  TInputState& State(Input i) { return i == Input::Ent ? form->Ent : i == Input::Students ? form->Students : form->Teachers; }
  void Load(Input i, const std::string& path) {
    platform.Answer(path);
    if (i == Input::Ent) form->Button1Click();
    else if (i == Input::Students) form->Button2Click();
    else form->Button4Click();
  }

protected:
  // Checks that the inputs other than `except` and the saved files are as they were.
  void ExpectOthersIntact(std::optional<Input> except) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      if (except && i == *except) continue;
      SCOPED_TRACE(InputName(i));
      EXPECT_TRUE(Intact(snapshots[static_cast<int>(i)], State(i), true));
    }
    EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
    EXPECT_TRUE(BytesEqual(teacherOutBytes, ReadBytes(teacherOut)));
  }

  void TakeSnapshots() {
    snapshots.clear();
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) snapshots.emplace_back(State(i));
  }

  // After a refused load: one message under "Hélas...", the flag down, the table as it was.
  void ExpectRefused(Input i, const std::vector<std::string>& inMessage) {
    ASSERT_EQ(platform.messages.size(), 1u);
    const auto& m = platform.messages[0];
    EXPECT_EQ(m.Caption, "Hélas...");
    for (const std::string& part : inMessage) EXPECT_NE(m.Text.find(part), std::string::npos) << m.Text << "\nlacks: " << part;
    EXPECT_FALSE(State(i).Loaded);
    EXPECT_FALSE(form->Terminated());
    EXPECT_TRUE(Intact(snapshots[static_cast<int>(i)], State(i), false));
    ExpectOthersIntact(i);
    RecordMessage();
  }

  // After a load that ends the program (a configured column it lacks): its message, a request to
  // close, and nothing changed, flag included.
  void ExpectEndsProgram(Input i, const std::vector<std::string>& inMessage) {
    ASSERT_EQ(platform.messages.size(), 1u);
    const auto& m = platform.messages[0];
    EXPECT_EQ(m.Caption, "Hélas...");
    for (const std::string& part : inMessage) EXPECT_NE(m.Text.find(part), std::string::npos) << m.Text << "\nlacks: " << part;
    EXPECT_TRUE(form->Terminated());
    EXPECT_EQ(platform.closeRequests, 1);
    EXPECT_TRUE(Intact(snapshots[static_cast<int>(i)], State(i), true));
    ExpectOthersIntact(i);
    RecordMessage();
  }

  // After a load that succeeds: no message, a consistent table of `rows` rows.
  void ExpectLoaded(Input i, std::size_t rows) {
    EXPECT_TRUE(platform.messages.empty()) << platform.messages[0].Text;
    EXPECT_TRUE(State(i).Loaded);
    EXPECT_TRUE(Consistent(State(i)));
    EXPECT_EQ(State(i).Columns.Rows(), rows);
    ExpectOthersIntact(i);
  }

  // The messages land in the test log, so the README's table can quote them.
  void RecordMessage() {
    if (!platform.messages.empty()) RecordProperty("message", platform.messages.back().Text);
  }

  TempDir dir;
  RacingPlatform platform;
  std::unique_ptr<TForm1> form;
  std::string studentOut, teacherOut, studentOutBytes, teacherOutBytes;
  std::vector<InputSnapshot> snapshots;
};

// ---------------------------------------------------------------------------------------------------
// Hostile files given to a load button.

TEST_P(HostileForm, HostileFilesGetTheirMessageAndLoseNothing) {
  for (const FileCase& c : HostileFiles()) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      SCOPED_TRACE(std::string(c.name) + " as " + InputName(i));
      // Each case from the same starting session.
      platform.messages.clear();
      platform.closeRequests = 0;
      form = std::make_unique<TForm1>(platform, Cp());
      form->FormCreate();
      for (Input k : {Input::Ent, Input::Students, Input::Teachers}) Load(k, dir.File(SampleInput(k)));
      ASSERT_TRUE(platform.messages.empty());
      TakeSnapshots();

      const std::string path = dir.Write(std::string("hostile_") + c.name, c.bytes(i));
      Load(i, path);
      switch (c.outcome) {
        case Outcome::Loaded: ExpectLoaded(i, c.rows); break;
        case Outcome::Refused: ExpectRefused(i, WithPath(c.inMessage, path)); break;
        case Outcome::EndsProgram: ExpectEndsProgram(i, c.inMessage); break;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The values of the hostile files that load: the right columns, nothing shifted, no separator lost.
TEST_P(HostileForm, TenThousandColumnsFeedTheConfiguredOnes) {
  TakeSnapshots();
  Load(Input::Students, dir.Write("wide.txt", TenThousandColumns(Input::Students)));
  ExpectLoaded(Input::Students, 3);
  for (int k = 1; k <= 13; ++k) {
    const std::size_t column = WideColumn(static_cast<std::size_t>(k), 13);
    EXPECT_EQ(form->StudentColumns[k][2], std::to_string(20000 + column)) << "list " << k;
  }
}

TEST_P(HostileForm, OddUtf16KeepsEveryValue) {
  TakeSnapshots();
  Load(Input::Teachers, dir.Write("odd.txt", Utf16Le(Table(Input::Teachers, 3)) + "x"));
  ExpectLoaded(Input::Teachers, 3);
  EXPECT_EQ(form->TeacherColumns[1][2], "r2c1");
  EXPECT_EQ(form->TeacherColumns[2][2], "r2c2");
}

TEST_P(HostileForm, InvalidUtf8LosesNoSeparator) {
  for (bool mark : {false, true}) {
    SCOPED_TRACE(mark ? "with a mark" : "unmarked");
    platform.messages.clear();
    TakeSnapshots();
    Load(Input::Ent, dir.Write("bad.csv", InvalidEverywhere(Input::Ent, mark)));
    ExpectLoaded(Input::Ent, 3);
    for (int k = 1; k <= 8; ++k) {
      for (std::size_t r = 0; r < 3; ++r) {
        const std::string_view v = form->EntColumns[k][r];
        EXPECT_FALSE(v.empty()) << "list " << k << " row " << r;
        EXPECT_EQ(v.find(';'), std::string_view::npos);
        if (mark) {
          // Decoded as UTF-8: each malformed sequence became "?", so the value is clean text.
          EXPECT_EQ(Cp().ToUtf8(v).find('\xEF'), std::string::npos);
          EXPECT_NE(v.find('?'), std::string_view::npos) << "list " << k << " row " << r;
        }
      }
    }
  }
}

TEST_P(HostileForm, ZeroByteAfter2048EndsTheText) {
  TakeSnapshots();
  Load(Input::Ent, dir.Write("zero.csv", ZeroAfter2048(Input::Ent, false)));
  ExpectLoaded(Input::Ent, 300);
  EXPECT_EQ(form->EntColumns[1][299], "r299c1");
  EXPECT_EQ(form->EntLines.Count(), 301u);
}

// Found by fuzzing: a configured name that is not UTF-8 (field-name files are taken byte for byte)
// went into the missing-column message as it was, so the message itself was not UTF-8.
bool WellFormedUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

TEST_P(HostileForm, ConfiguredNameNotUtf8GivesAWellFormedMessage) {
  dir.Write(EntFieldFile, "\xAF\r\nProfil\r\n");
  platform.messages.clear();
  platform.closeRequests = 0;
  form = std::make_unique<TForm1>(platform, Cp());
  form->FormCreate();
  TakeSnapshots();
  Load(Input::Ent, dir.File(SampleInput(Input::Ent)));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(WellFormedUtf8(platform.messages[0].Text)) << platform.messages[0].Text;
  EXPECT_EQ(platform.messages[0].Text.rfind("Champ ", 0), 0u) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find("noms_champs_ent.txt"), std::string::npos);
  EXPECT_TRUE(form->Terminated());
}

// ---------------------------------------------------------------------------------------------------
// A file that vanishes or changes between the dialog and the read.

struct RaceCase {
  const char* name;
  std::function<void(const std::string&)> act;
};

const RaceCase kRaceCases[] = {
    {"file_removed", [](const std::string& p) { fs::remove(p); }},
    {"file_replaced_by_a_folder",
     [](const std::string& p) {
       fs::remove(p);
       fs::create_directory(p);
     }},
    {"folder_removed",
     [](const std::string& p) { fs::remove_all(fs::path(p).parent_path()); }},
    // Root reads whatever its permissions, so a mode of 000 would not stop the read; a path that now
    // crosses a regular file does.
    {"folder_replaced_by_a_file",
     [](const std::string& p) {
       fs::remove_all(fs::path(p).parent_path());
       WriteBytes(fs::path(p).parent_path().string(), "a file now");
     }},
    // A named pipe nobody writes to: read as empty at once instead of waiting forever.
    {"file_replaced_by_a_pipe_nobody_writes_to",
     [](const std::string& p) {
       fs::remove(p);
       ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
     }},
};

void SayHungAndStop(int) {
  static const char said[] = "\n*** the load waited 120 s: a read that waits for a pipe's writer hangs\n";
  [[maybe_unused]] auto n = ::write(2, said, sizeof said - 1);
  ::_exit(1);
}

TEST_P(HostileForm, FileVanishingBeforeTheReadIsReportedAndLosesNothing) {
  // A read that waits for a pipe's writer would hang here: end the test instead.
  ::signal(SIGALRM, SayHungAndStop);
  ::alarm(120);
  for (const RaceCase& c : kRaceCases) {
    for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
      SCOPED_TRACE(std::string(c.name) + " as " + InputName(i));
      platform.messages.clear();
      const fs::path sub = dir.Path() / (std::string(c.name) + InputName(i));
      fs::create_directories(sub);
      const std::string path = (sub / "input.txt").string();
      WriteBytes(path, Table(i, 2));
      TakeSnapshots();
      platform.afterAnswer = c.act;
      Load(i, path);
      ExpectRefused(i, {"Impossible de charger " + path});
      EXPECT_EQ(State(i).FileName, path);
      if (::testing::Test::HasFailure()) return;
      // The input comes back by loading it again.
      fs::remove_all(sub);
      Load(i, dir.File(SampleInput(i)));
      EXPECT_TRUE(State(i).Loaded);
    }
  }
  ::alarm(0);
}

// ---------------------------------------------------------------------------------------------------
// Saving where it cannot be done. The slots filled by the merge stay, the earlier files stay byte for
// byte, no temporary file is left behind, and the message names the file.

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct SaveCase {
  const char* name;
  // The path the user names, made ready in `dir`.
  std::function<std::string(const TempDir&)> target;
  const char* reason;  // part of the message after the file name
};

const SaveCase kSaveCases[] = {
    {"path_under_a_regular_file", [](const TempDir& d) { return d.File("fusion_eleves_parents_pronote.csv") + "/x.csv"; },
     "n'est pas un dossier"},
    {"missing_folder", [](const TempDir& d) { return d.File("absent") + "/x.csv"; }, "introuvable"},
    {"folder_itself", [](const TempDir& d) { return d.Path().string(); }, "dossier"},
    // Nothing can be created in /proc, not even by root.
    {"inside_proc", [](const TempDir&) { return std::string("/proc/jumelor-hostile-test.csv"); }, "Impossible d'écrire"},
};

TEST_P(HostileForm, UnwritableOutputIsReportedAndLosesNothing) {
  for (const SaveCase& c : kSaveCases) {
    for (bool students : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (students ? " students" : " teachers"));
      platform.messages.clear();
      TakeSnapshots();
      const std::vector<std::string> before = FilesIn(dir.Path());
      const std::string target = c.target(dir);
      platform.Answer(target);
      if (students) form->Button3Click();
      else form->Button5Click();
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0].Caption, "Hélas...");
      EXPECT_NE(platform.messages[0].Text.find(target), std::string::npos) << platform.messages[0].Text;
      EXPECT_NE(platform.messages[0].Text.find(c.reason), std::string::npos) << platform.messages[0].Text;
      RecordMessage();
      // The merge ran again over the same tables: every slot as it was.
      ExpectOthersIntact(std::nullopt);
      EXPECT_EQ(FilesIn(dir.Path()), before);
      EXPECT_FALSE(fs::exists("/proc/jumelor-hostile-test.csv"));
    }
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

// A file-size limit stops the write part way, as a full disk does.
TEST_P(HostileForm, WriteStoppedPartWayKeepsThePreviousFile) {
  TakeSnapshots();
  const std::vector<std::string> before = FilesIn(dir.Path());
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  platform.Answer(studentOut);
  form->Button3Click();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].Text.find(studentOut), std::string::npos) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find("trop gros"), std::string::npos) << platform.messages[0].Text;
  RecordMessage();
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
  EXPECT_EQ(FilesIn(dir.Path()), before) << "a temporary file was left behind";
  ExpectOthersIntact(std::nullopt);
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

INSTANTIATE_TEST_SUITE_P(CodePages, HostileForm, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
