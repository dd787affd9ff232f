// The session every hostile case through the window's logic starts from, and what it checks: shared by
// the tests of every system (hostile_form_test.cpp) and those of one (hostile_form_*_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/unit1.h"
#include "hostile/hostile_inputs.h"
#include "load/load.h"
#include "support/fakeplatform.h"
#include "support/testsupport.h"

namespace jumelor::test::hostile {

namespace fs = std::filesystem;

inline std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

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
  TLoadedLines lines;
  TColumnIndex index;
  TColumnTable columns;
  bool loaded;
};

inline ::testing::AssertionResult Intact(const InputSnapshot& before, const TInputState& now, bool flagToo) {
  if (!(now.Lines == before.lines)) return ::testing::AssertionFailure() << "the lines changed";
  if (!(now.ColumnIndex == before.index)) return ::testing::AssertionFailure() << "the column index changed";
  if (!(now.Columns == before.columns)) return ::testing::AssertionFailure() << "the column table changed";
  if (flagToo && now.Loaded != before.loaded) return ::testing::AssertionFailure() << "the loaded flag changed";
  return ::testing::AssertionSuccess();
}

// Every list of the table one entry per data line, as the merges need.
inline ::testing::AssertionResult Consistent(const TInputState& s) {
  if (s.Lines.Count() == 0) return ::testing::AssertionFailure() << "no line";
  const std::size_t rows = s.Lines.Count() - 1;
  for (int k = 1; k <= s.Columns.Lists(); ++k) {
    if (s.Columns[k].Count() != rows)
      return ::testing::AssertionFailure() << "list " << k << " holds " << s.Columns[k].Count() << " entries for "
                                           << rows << " data lines";
  }
  return ::testing::AssertionSuccess();
}

// A change to the file system between the dialog's answer and the read.
struct RaceCase {
  const char* name;
  std::function<void(const std::string&)> act;
};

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
    EXPECT_EQ(studentOutBytes, form->Session.MergedPieces(TMergeKind::Students).Rest());
  }

  const CodePage& Cp() const { return GetParam().Get(); }

  TInputState& State(Input i) { return i == Input::Ent ? form->Session.Ent : i == Input::Students ? form->Session.Students : form->Session.Teachers; }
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

  // Each change, to each input: refused with a message naming the file, nothing lost, and the input
  // back once a good file is loaded again.
  void ExpectRacesRefused(const std::vector<RaceCase>& cases) {
    for (const RaceCase& c : cases) {
      for (Input i : {Input::Ent, Input::Students, Input::Teachers}) {
        SCOPED_TRACE(std::string(c.name) + " as " + InputName(i));
        platform.messages.clear();
        const fs::path sub = dir.Path() / (std::string(c.name) + InputName(i));
        fs::create_directories(sub);
        const std::string path = Utf8Path(sub / "input.txt");
        WriteBytes(path, Table(i, 2));
        TakeSnapshots();
        platform.afterAnswer = c.act;
        Load(i, path);
        ExpectRefused(i, {"Impossible de charger " + path});
        EXPECT_EQ(State(i).FileName, path);
        if (::testing::Test::HasFailure()) return;
        fs::remove_all(sub);
        Load(i, dir.File(SampleInput(i)));
        EXPECT_TRUE(State(i).Loaded);
      }
    }
  }

  TempDir dir;
  RacingPlatform platform;
  std::unique_ptr<TForm1> form;
  std::string studentOut, teacherOut, studentOutBytes, teacherOutBytes;
  std::vector<InputSnapshot> snapshots;
};


}  // namespace jumelor::test::hostile
