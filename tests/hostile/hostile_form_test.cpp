// Hostile inputs through the window's logic, under a UTF-8 and a Windows-1252 code page. Every case
// starts from a session where the three sample inputs are loaded and both merges saved; then the
// hostile file is loaded (or the merge saved somewhere hostile), and the case checks the message the
// user sees and that nothing the user had is lost: the other inputs' tables, this input's previous
// table when the load is refused, and the previously saved files, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile/hostile_form.h"
#include "support/system.h"

namespace jumelor::test::hostile {
namespace {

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
    EXPECT_EQ(form->Session.Students.Columns[k][2], std::to_string(20000 + column)) << "list " << k;
  }
}

TEST_P(HostileForm, OddUtf16KeepsEveryValue) {
  TakeSnapshots();
  Load(Input::Teachers, dir.Write("odd.txt", Utf16Le(Table(Input::Teachers, 3)) + "x"));
  ExpectLoaded(Input::Teachers, 3);
  EXPECT_EQ(form->Session.Teachers.Columns[1][2], "r2c1");
  EXPECT_EQ(form->Session.Teachers.Columns[2][2], "r2c2");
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
        const std::string_view v = form->Session.Ent.Columns[k][r];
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
  EXPECT_EQ(form->Session.Ent.Columns[1][299], "r299c1");
  EXPECT_EQ(form->Session.Ent.Lines.Count(), 301u);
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

TEST_P(HostileForm, FileVanishingBeforeTheReadIsReportedAndLosesNothing) {
  ExpectRacesRefused({
      {"file_removed", [](const std::string& p) { fs::remove(PathOf(p)); }},
      {"file_replaced_by_a_folder",
       [](const std::string& p) {
         fs::remove(PathOf(p));
         fs::create_directory(PathOf(p));
       }},
      {"folder_removed", [](const std::string& p) { fs::remove_all(PathOf(p).parent_path()); }},
      // Root reads whatever its permissions, so a mode of 000 would not stop the read; a path that now
      // crosses a regular file does.
      {"folder_replaced_by_a_file",
       [](const std::string& p) {
         fs::remove_all(PathOf(p).parent_path());
         WriteBytes(Utf8Path(PathOf(p).parent_path()), "a file now");
       }},
  });
}

// ---------------------------------------------------------------------------------------------------
// Saving where it cannot be done. The slots filled by the merge stay, the earlier files stay byte for
// byte, no temporary file is left behind, and the message names the file.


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
    {"folder_itself", [](const TempDir& d) { return Utf8Path(d.Path()); }, "dossier"},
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
    }
  }
}

// A save that cannot complete (here a file-size limit stops it part way, as a full disk does; on Windows
// a spreadsheet holds the file) keeps the previous file.
TEST_P(HostileForm, SaveThatCannotCompleteKeepsThePreviousFile) {
  TakeSnapshots();
  const std::vector<std::string> before = FilesIn(dir.Path());
  std::string reason;
  {
    const SaveBlocker blocker(studentOut);
    reason = blocker.Reason();
    platform.Answer(studentOut);
    form->Button3Click();
  }
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.messages[0].Text.find(studentOut), std::string::npos) << platform.messages[0].Text;
  EXPECT_NE(platform.messages[0].Text.find(reason), std::string::npos) << platform.messages[0].Text;
  RecordMessage();
  EXPECT_TRUE(BytesEqual(studentOutBytes, ReadBytes(studentOut)));
  EXPECT_EQ(FilesIn(dir.Path()), before) << "a temporary file was left behind";
  ExpectOthersIntact(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(CodePages, HostileForm, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test::hostile
