// The review list from the window: the save dialogs' check box, the list written beside the merged
// file, and what happens when it cannot be, through TForm1 and a scripted platform, under a UTF-8 and
// a Windows-1252 code page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/design.h"
#include "app/fieldnames.h"
#include "app/unit1.h"
#include "support/fakeplatform.h"
#include "support/testsupport.h"
#include "text/codepage.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The macro is a string literal from the build, so the samples are found whatever directory the
// tests run from. The trailing slash lets names be appended directly.
const std::string kExamples = std::string(JUMELOR_SOURCE_DIR) + "/examples/";

class ReviewForm : public ::testing::TestWithParam<CodePageParam> {
protected:
  // The members already exist when this body runs, but the program path and the three field-name
  // files beside it must be in place before FormCreate.
  ReviewForm() {
    fake.exeName = (dir.Path() / "jumelor").string();
    for (std::string_view f : {EntFieldFile, StudentFieldFile, TeacherFieldFile})
      fs::copy_file(fs::path(kExamples) / f, dir.Path() / f);
    form.FormCreate();
  }

  const CodePage& Cp() const { return GetParam().Get(); }

  // The samples, copied into the test folder (the ENT file under `entName`) and loaded by the buttons.
  void LoadSamples(const std::string& entName = "ENT-Identifiants-0123456.csv") {
    for (const auto& [button, sample, name] :
         {std::tuple{&TForm1::Button1Click, "ENT-Identifiants-0123456.csv", entName},
          std::tuple{&TForm1::Button2Click, "EXP_ELEVE.txt", std::string("EXP_ELEVE.txt")},
          std::tuple{&TForm1::Button4Click, "EXP_PROFESSEUR.txt", std::string("EXP_PROFESSEUR.txt")}}) {
      fake.Answer(dir.Write(name, ReadBytes(kExamples + sample)));
      (form.*button)();
    }
    ASSERT_TRUE(form.Session.Ent.Loaded && form.Session.Students.Loaded && form.Session.Teachers.Loaded);
    ASSERT_TRUE(fake.messages.empty()) << fake.messages.front().Text;
  }

  // Runs a merge, saving to `name` with the box left as `check` says (unset: as the dialog shows it).
  void Merge(bool students, const std::string& name, std::optional<bool> check) {
    fake.Answer(dir.File(name));
    // An empty optional means the user does not touch the box, which is how a test sees the state
    // the form itself gave it.
    fake.nextCheck = check;
    (form.*(students ? &TForm1::Button3Click : &TForm1::Button5Click))();
  }

  // One UTF-8 reference serves both code pages, converted here; the merged files instead have a
  // separate reference under cp1252.
  std::string ExpectedList(bool students) const {
    return Cp().FromUtf8(ReadBytes(kExamples + (students ? "attendu/rapport_eleves.csv" : "attendu/rapport_profs.csv")));
  }

  // Declaration order matters: the form is built on the platform, so it must come after it and be
  // destroyed before it.
  TempDir dir;
  FakePlatform fake;
  TForm1 form{fake, GetParam().Get()};
};

TEST(ReviewListBox, BothSaveDialogsOfferItUncheckedWithItsAccessKey) {
  // The ampersand marks the access key, here the L of "liste", so the comparison covers the key as
  // well as the wording.
  for (const TDialogDesign* d : {&SaveDialog1Design, &SaveDialog2Design}) {
    EXPECT_EQ(d->CheckBox, "Enregistrer aussi la &liste à vérifier");
  }
  for (const TDialogDesign* d : {&OpenDialog1Design, &OpenDialog2Design, &OpenDialog3Design})
    EXPECT_TRUE(d->CheckBox.empty());
}

TEST_P(ReviewForm, CheckedBoxWritesTheListBesideTheMergedFileAndSaysNothing) {
  LoadSamples();
  for (const bool students : {true, false}) {
    SCOPED_TRACE(students ? "students" : "teachers");
    Merge(students, students ? "fusion_eleves_parents_pronote.csv" : "profs.csv", true);
    // Messages accumulate over both rounds, so a message from the students' merge would fail here
    // too.
    EXPECT_TRUE(fake.messages.empty()) << fake.messages.front().Text;
    const std::string list = dir.File(students ? "fusion_eleves_parents_pronote_a_verifier.csv" : "profs_a_verifier.csv");
    ASSERT_TRUE(fs::exists(list));
    EXPECT_TRUE(BytesEqual(ExpectedList(students), ReadBytes(list)));
  }
}

TEST_P(ReviewForm, BoxLeftUncheckedWritesNoList) {
  LoadSamples();
  // The first merge leaves the box as shown, testing the default; the second clears it explicitly.
  Merge(true, "fusion.csv", std::nullopt);
  Merge(false, "profs.csv", false);
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_TRUE(fs::exists(dir.File("fusion.csv")));
  EXPECT_FALSE(fs::exists(dir.File("fusion_a_verifier.csv")));
  EXPECT_FALSE(fs::exists(dir.File("profs_a_verifier.csv")));
}

// One choice per merge for the rest of the run: the dialog shows it as the user left it.
TEST_P(ReviewForm, TheChoiceSurvivesTheNextMergeOfItsKindOnly) {
  LoadSamples();
  Merge(true, "a.csv", true);
  Merge(true, "b.csv", std::nullopt);
  Merge(false, "p.csv", std::nullopt);
  ASSERT_EQ(fake.dialogsRun.size(), 6u);  // three loads, three saves
  // Checked holds the box as the dialog opened, before the user's answer: entry 3 is a.csv, false
  // although that merge then ticks it. Entry 4, b.csv, shows the tick kept, and entry 5, p.csv,
  // shows that the teachers' dialog did not inherit it.
  EXPECT_FALSE(fake.dialogsRun[3].Checked);
  EXPECT_TRUE(fake.dialogsRun[4].Checked);
  EXPECT_FALSE(fake.dialogsRun[5].Checked);
  EXPECT_TRUE(fs::exists(dir.File("b_a_verifier.csv")));
  EXPECT_FALSE(fs::exists(dir.File("p_a_verifier.csv")));
  // Unchecked again, it stays so.
  Merge(true, "c.csv", false);
  Merge(true, "d.csv", std::nullopt);
  EXPECT_FALSE(fs::exists(dir.File("d_a_verifier.csv")));
  EXPECT_TRUE(fake.messages.empty());
}

TEST_P(ReviewForm, AListThatWouldReplaceAnInputIsRefusedAndTheMergedFileStands) {
  // The ENT file bears the name the list would take beside "fusion.csv".
  LoadSamples("fusion_a_verifier.csv");
  const std::string ent = dir.File("fusion_a_verifier.csv");
  // Read before the merge, so that the later comparison proves the input was left byte for byte.
  const std::string before = ReadBytes(ent);
  Merge(true, "fusion.csv", true);
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
  EXPECT_THAT(fake.messages[0].Text, HasSubstr("La fusion est écrite dans " + dir.File("fusion.csv") +
                                               ", mais pas la liste à vérifier."));
  EXPECT_THAT(fake.messages[0].Text, HasSubstr("fusion_a_verifier.csv"));
  EXPECT_THAT(fake.messages[0].Text, HasSubstr("Choisissez un autre nom"));
  EXPECT_EQ(ReadBytes(ent), before);
  // The refusal concerns the list alone: the merged file must still equal the reference for its
  // code page.
  EXPECT_TRUE(BytesEqual(ReadBytes(kExamples + "attendu/" + (Cp().IsUtf8() ? "" : "cp1252/") + "fusion_eleves_parents_pronote.csv"),
                         ReadBytes(dir.File("fusion.csv"))));
}

TEST_P(ReviewForm, AListThatCannotBeWrittenSaysSoNamingItAndTheMergedFileStands) {
  LoadSamples();
  // A directory already holding the list's name makes opening it for writing fail without any
  // change of permissions.
  fs::create_directory(dir.Path() / "fusion_a_verifier.csv");
  Merge(true, "fusion.csv", true);
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
  EXPECT_THAT(fake.messages[0].Text, HasSubstr("La fusion est écrite dans " + dir.File("fusion.csv") +
                                               ", mais pas la liste à vérifier. Impossible"));
  EXPECT_THAT(fake.messages[0].Text, HasSubstr(dir.File("fusion_a_verifier.csv")));
  EXPECT_TRUE(fs::exists(dir.File("fusion.csv")));
  EXPECT_TRUE(fs::is_directory(dir.File("fusion_a_verifier.csv")));
}

// The dialog's message line: how many of the proposals are accepted, 0 and 1 in the singular; a refused
// box changes nothing and says which row holds the account.
TEST_P(ReviewForm, TheSummaryCountsTheAcceptedProposals) {
  LoadSamples();
  std::vector<std::string> said;
  std::optional<std::string> refused;
  fake.review = [&](TReviewChoices& choices) {
    const auto& items = choices.Items();
    const auto find = [&](std::string_view line, std::string_view account) {
      for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].ExportLine == line && items[i].Account.starts_with(account)) return i;
      ADD_FAILURE() << "no item for line " << line;
      return std::size_t{0};
    };
    std::size_t proposed = 0;
    for (const auto& item : items) proposed += item.Acceptable ? 1 : 0;
    EXPECT_GT(proposed, 2u);
    said.push_back(std::to_string(proposed));
    said.push_back(choices.Summary());
    EXPECT_FALSE(choices.Toggle(find("9", "eloise.lefevre")));
    said.push_back(choices.Summary());
    EXPECT_FALSE(choices.Toggle(find("20", "clement.bouvir")));
    said.push_back(choices.Summary());
    refused = choices.Toggle(find("22", "(sans identifiant)"));
    said.push_back(choices.Summary());
    EXPECT_FALSE(choices.Toggle(find("9", "eloise.lefevre")));
    said.push_back(choices.Summary());
    return false;
  };
  Merge(true, "fusion.csv", true);
  ASSERT_EQ(said.size(), 6u);
  const std::string of = " sur " + said[0] + " proposés";
  EXPECT_EQ(said[1], "0 compte accepté" + of);
  EXPECT_EQ(said[2], "1 compte accepté" + of);
  EXPECT_EQ(said[3], "2 comptes acceptés" + of);
  EXPECT_EQ(said[4], "2 comptes acceptés" + of);
  EXPECT_EQ(said[5], "1 compte accepté" + of);
  ASSERT_TRUE(refused);
  EXPECT_THAT(*refused, HasSubstr("ligne 21 de l'export"));
  EXPECT_FALSE(fs::exists(dir.File("fusion.csv")));
}

INSTANTIATE_TEST_SUITE_P(CodePages, ReviewForm, ::testing::ValuesIn(kCodePages), CpName);

TEST(ReviewPath, NamedAfterTheMergedFile) {
  const struct {
    const char* merged;
    const char* list;
  } cases[] = {
      {"fusion_eleves_parents_pronote.csv", "fusion_eleves_parents_pronote_a_verifier.csv"},
      {"/a/b.c/fusion", "/a/b.c/fusion_a_verifier.csv"},
      {"/a/fusion.v2.csv", "/a/fusion.v2_a_verifier.csv"},
      {"/a/.csv", "/a/.csv_a_verifier.csv"},
  };
  // Only the last extension of the file name gives way: "fusion.v2.csv" keeps ".v2", the dot in
  // the folder "b.c" is ignored, and ".csv" counts as a name without extension, so the suffix
  // follows it whole.
  for (const auto& c : cases) EXPECT_EQ(TSession::ReviewPathFor(c.merged), c.list) << c.merged;
}

}  // namespace
}  // namespace jumelor::test
