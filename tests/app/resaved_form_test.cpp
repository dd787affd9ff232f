// Exports saved again by a spreadsheet program, and exports given to the wrong button, through TForm1
// under a UTF-8 and a Windows-1252 code page: the missing-column message, then the sentence naming the
// cause, and nothing of the session lost. A file saved again the plain way loads as the original.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/unit1.h"
#include "support/fakeplatform.h"
#include "support/resaved.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

using namespace resaved;

std::vector<std::vector<std::string>> Table(const TColumnTable& t) {
  std::vector<std::vector<std::string>> out;
  for (int k = 1; k <= t.Lists(); ++k) {
    std::vector<std::string> list;
    for (std::size_t r = 0; r < t[k].Count(); ++r) list.emplace_back(t[k][r]);
    out.push_back(list);
  }
  return out;
}

class ResavedForm : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }

  // A session with the three samples loaded, started with the sample field-name files.
  void Start() {
    for (std::string_view f : {EntFieldFile, StudentFieldFile, TeacherFieldFile})
      std::filesystem::copy_file(Source("examples/" + std::string(f)), dir.File(f),
                                 std::filesystem::copy_options::overwrite_existing);
    platform = FakePlatform();
    platform.exeName = dir.File("jumelor");
    form = std::make_unique<TForm1>(platform, Cp());
    form->FormCreate();
    ASSERT_FALSE(form->Terminated());
    Click(Button::Ent, Source("examples/ENT-Identifiants-0123456.csv"));
    Click(Button::Students, Source("examples/EXP_ELEVE.txt"));
    Click(Button::Teachers, Source("examples/EXP_PROFESSEUR.txt"));
    ASSERT_TRUE(platform.messages.empty());
  }

  void Click(Button b, const std::string& path) {
    platform.Answer(path);
    if (b == Button::Ent) form->Button1Click();
    else if (b == Button::Students) form->Button2Click();
    else form->Button4Click();
  }

  TInputState& State(Button b) {
    return b == Button::Ent ? form->Session.Ent : b == Button::Students ? form->Session.Students : form->Session.Teachers;
  }

  TempDir dir;
  FakePlatform platform;
  std::unique_ptr<TForm1> form;
};

TEST_P(ResavedForm, EachFileGetsTheMessageAndItsCause) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Start();
    struct Kept {
      TLoadedLines lines;
      TColumnIndex index;
      TColumnTable columns;
      bool loaded;
    };
    std::vector<Kept> before;
    for (Button b : {Button::Ent, Button::Students, Button::Teachers})
      before.push_back({State(b).Lines, State(b).ColumnIndex, State(b).Columns, State(b).Loaded});

    const std::string path = Source(c.file);
    Click(c.button, path);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].Text, c.message + "\n" + Hint(c, path));
    EXPECT_EQ(platform.messages[0].Caption, "Hélas...");
    EXPECT_EQ(platform.messages[0].Flags, 0);
    // The missing column ends the program as ever, and changes nothing but the file's name.
    EXPECT_TRUE(form->Terminated());
    EXPECT_EQ(platform.closeRequests, 1);
    EXPECT_EQ(State(c.button).FileName, path);
    int i = 0;
    for (Button b : {Button::Ent, Button::Students, Button::Teachers}) {
      const Kept& k = before[static_cast<std::size_t>(i++)];
      EXPECT_TRUE(State(b).Lines == k.lines);
      EXPECT_TRUE(State(b).ColumnIndex == k.index);
      EXPECT_TRUE(State(b).Columns == k.columns);
      EXPECT_EQ(State(b).Loaded, k.loaded);
    }
  }
}

TEST_P(ResavedForm, SavedAgainWithSemicolonsLoadsAsTheOriginal) {
  Start();
  const auto original = Table(form->Session.Ent.Columns);
  const TColumnIndex index = form->Session.Ent.ColumnIndex;
  Click(Button::Ent, Source(ResavedAsIs));
  EXPECT_TRUE(platform.messages.empty()) << platform.messages[0].Text;
  EXPECT_TRUE(form->Session.Ent.Loaded);
  auto resaved = Table(form->Session.Ent.Columns);
  ASSERT_EQ(resaved.size(), original.size());
  // The birth dates (list 9) as Calc writes back the dates it reads: dd/mm/yyyy as dd/mm/yy, which the
  // review list reads as unknown; yyyy-mm-dd it keeps as text.
  ASSERT_EQ(resaved[8].size(), original[8].size());
  const auto shortened = [](const std::string& date) {
    int d = 0, m = 0, y = 0;
    char buf[16] = "";
    if (std::sscanf(date.c_str(), "%d/%d/%d", &d, &m, &y) == 3) std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d, m, y % 100);
    return std::string(buf);
  };
  for (std::size_t r = 0; r < original[8].size(); ++r) {
    const std::string& was = original[8][r];
    EXPECT_TRUE(resaved[8][r] == was || resaved[8][r] == shortened(was)) << was << " became " << resaved[8][r];
    resaved[8][r] = was;
  }
  EXPECT_EQ(resaved, original);
  EXPECT_TRUE(form->Session.Ent.ColumnIndex == index);
}

INSTANTIATE_TEST_SUITE_P(CodePages, ResavedForm, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
