// TForm1 through a scripted platform: start-up with the field-name files, the dialogs' design values,
// and the three loads with their messages, under a UTF-8 and a Windows-1252 code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/unit1.h"
#include "load/load.h"
#include "os/os.h"
#include "support/fakeplatform.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {


// Field-name files as a school would edit them: mixed case, blanks, accents in the code page.
const char* const kEntNames =
    "Identifiant\r\n profil \r\nPrénom\r\nNOM\r\nRattachement 1\r\nRattachement 2\r\nRattachement 3\r\n"
    "Rattachement 4\r\n";
// Bare LF here and CR LF in the ENT list, so start-up meets both line ends.
const char* const kStudentNames =
    "Nom\nPrénom\nNé(e) le\nNom R1\nPrénom R1\nNom R2\nPrénom R2\nNom R3\nPrénom R3\nNom R4\nPrénom R4\n"
    "Nom R5\nPrénom R5\n";
// No final break: the second name must still count.
const char* const kTeacherNames = "Nom\nPrénom";

// The mark says UTF-8 whatever the code page under test. The header's PRÉNOM must be found from
// the list's PRéNOM, whose accented letter folding leaves small. Anne's line has seven fields for
// eight columns: the last one is absent, not just empty.
const char* const kEntFile =
    "\xEF\xBB\xBFIdentifiant;Profil;PRÉNOM;Nom;Rattachement 1;Rattachement 2;Rattachement 3;Rattachement 4\r\n"
    "e1;ELEVE;Zoé;Durand;p1;;;\r\n"
    "p1;PERSRELELEVE;Anne;Durand;e1;;\r\n";
const char* const kStudentFile =
    "Nom;Prénom;Né(e) le;Nom R1;Prénom R1;Nom R2;Prénom R2;Nom R3;Prénom R3;Nom R4;Prénom R4;Nom R5;Prénom R5\r\n"
    "Durand;Zoé;01/02/2010;Durand;Anne;;;;;;;;\r\n";
// Civilité comes first and is not asked for, so Nom sits at position 1 counted from zero. Léger's
// line stops before the first name.
const char* const kTeacherFile = "Civilité;Nom;Prénom\r\nM.;Moulin;Cédric\r\nMme;Léger\r\n";

// Each test gets its own folder, platform and form, and runs once for each code page. FormCreate
// is left to the test, which can first prepare or spoil the field-name files.
class FormTest : public ::testing::TestWithParam<CodePageParam> {
protected:
  // The form is already built when this body runs; the name is still in time because the
  // field-name files are looked for in FormCreate.
  FormTest() { fake.exeName = (dir.Path() / "jumelor").string(); }

  const CodePage& Cp() const { return GetParam().Get(); }
  std::string Enc(std::string_view utf8) const { return Cp().FromUtf8(utf8); }

  void WriteFieldFiles(const std::filesystem::path& folder) const {
    WriteBytes((folder / EntFieldFile).string(), Enc(kEntNames));
    WriteBytes((folder / StudentFieldFile).string(), Enc(kStudentNames));
    WriteBytes((folder / TeacherFieldFile).string(), Enc(kTeacherNames));
  }

  // Starts the form with the three field-name files beside the program.
  void Start() {
    WriteFieldFiles(dir.Path());
    form.FormCreate();
    ASSERT_FALSE(form.Terminated());
    ASSERT_TRUE(fake.messages.empty());
  }

  // Input files are written in the code page when they carry no mark.
  std::string Input(std::string_view name, std::string_view utf8) const {
    // Marked text is UTF-8 already and must not be converted again. An empty text has no mark and
    // gives an empty file.
    return dir.Write(name, utf8.substr(0, 3) == "\xEF\xBB\xBF" ? std::string(utf8) : Enc(utf8));
  }

  // Converts back to UTF-8, so one set of expected literals serves both code pages.
  std::vector<std::string> List(const TStringList& list) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.Count(); ++i) out.push_back(Cp().ToUtf8(list[i]));
    return out;
  }

  TempDir dir;
  FakePlatform fake;
  // Declared after the platform it refers to: members are built in this order and destroyed in
  // reverse, so the platform outlives the form.
  TForm1 form{fake, GetParam().Get()};
};

// ---- Start-up ----

TEST_P(FormTest, StartUpReadsTheThreeFilesFoldedAndTrimmed) {
  Start();
  EXPECT_EQ(List(form.Session.Ent.FieldNames),
            (std::vector<std::string>{"IDENTIFIANT", "PROFIL", "PRéNOM", "NOM", "RATTACHEMENT 1", "RATTACHEMENT 2",
                                      "RATTACHEMENT 3", "RATTACHEMENT 4"}));
  EXPECT_EQ(form.Session.Students.FieldNames.Count(), 13u);
  EXPECT_EQ(List(form.Session.Teachers.FieldNames), (std::vector<std::string>{"NOM", "PRéNOM"}));
  EXPECT_EQ(fake.closeRequests, 0);
  // Nothing else is set at start-up.
  EXPECT_FALSE(form.Session.Ent.Loaded || form.Session.Students.Loaded || form.Session.Teachers.Loaded);
  EXPECT_TRUE(form.Session.Ent.FileName.empty() && form.Session.Students.FileName.empty() && form.Session.Teachers.FileName.empty());
  EXPECT_EQ(form.Session.Students.Columns.Lists(), 13);
  EXPECT_EQ(form.Session.Ent.Columns.Lists(), 9);
  EXPECT_EQ(form.Session.Teachers.Columns.Lists(), 2);
  EXPECT_EQ(form.Session.Ent.ColumnIndex[8], 0);
}

struct MissingCase {
  const char* name;
  std::string_view file;
  const char* message;
  int filesRead;  // field-name lists filled before the failure
};

// In the order FormCreate reads them, which filesRead and the test with every file missing both
// rely on.
const MissingCase kMissing[] = {
    {"ent", EntFieldFile, "Fichier noms_champs_ent.txt non trouvé, le programme va se terminer.", 0},
    {"students", StudentFieldFile, "Fichier noms_champs_pronote.txt non trouvé, le programme va se terminer.", 1},
    {"teachers", TeacherFieldFile,
     "Fichier noms_champs_pronote_profs.txt non trouvé, le programme va se terminer.", 2},
};

TEST_P(FormTest, MissingFieldFileEndsBeforeTheWindow) {
  for (const MissingCase& c : kMissing) {
    for (bool asFolder : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (asFolder ? " (a folder of that name)" : " (missing)"));
      TempDir here;
      WriteFieldFiles(here.Path());
      std::filesystem::remove(here.Path() / c.file);
      // Unreadable for any cause reads the same.
      if (asFolder) std::filesystem::create_directory(here.Path() / c.file);
      FakePlatform p;
      p.exeName = (here.Path() / "jumelor").string();
      TForm1 f(p, Cp());
      f.FormCreate();
      ASSERT_EQ(p.messages.size(), 1u);
      EXPECT_EQ(p.messages[0].Text, c.message);
      EXPECT_EQ(p.messages[0].Caption, "Hélas...");
      EXPECT_EQ(p.messages[0].Flags, 0);
      EXPECT_EQ(p.closeRequests, 1);
      EXPECT_TRUE(f.Terminated());
      // Later files are not read.
      EXPECT_EQ(f.Session.Ent.FieldNames.Count(), c.filesRead > 0 ? 8u : 0u);
      EXPECT_EQ(f.Session.Students.FieldNames.Count(), c.filesRead > 1 ? 13u : 0u);
      EXPECT_EQ(f.Session.Teachers.FieldNames.Count(), 0u);
    }
  }
}

// The folder holds none of the three files, yet one message appears: FormCreate stops at the first
// failure.
TEST_P(FormTest, OnlyTheFirstMissingFileIsReported) {
  FakePlatform p;
  p.exeName = (dir.Path() / "jumelor").string();
  TForm1 f(p, Cp());
  f.FormCreate();
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].Text, kMissing[0].message);
}

TEST_P(FormTest, FieldFilesAreFoundBesideTheProgramNotInTheWorkingFolder) {
  // On POSIX a colon is part of a folder name, not a separator; on Windows it cannot be.
  const std::filesystem::path folder = dir.Path() / (os::PathSeparator() == '/' ? "a:b" : "a b");
  std::filesystem::create_directory(folder);
  WriteFieldFiles(folder);
  fake.exeName = Utf8Path(folder / "jumelor");
  TempDir elsewhere;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path());
  form.FormCreate();
  std::filesystem::current_path(before);
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_FALSE(form.Terminated());
  EXPECT_EQ(form.Session.Teachers.FieldNames.Count(), 2u);
}

// ---- Dialogs ----

TEST_P(FormTest, DialogsHaveTheirDesignValues) {
  struct {
    // A reference, so the form's own dialogs are checked and not copies.
    const TFileDialog& dialog;
    const char* name;
    bool save;
    const char* ext;
    const char* fileName;
    const char* filter;
  } cases[] = {
      {form.OpenDialog1, "OpenDialog1", false, ".txt", "EXP_PROFESSEUR", "Fichier texte|*.txt"},
      {form.OpenDialog2, "OpenDialog2", false, ".csv", "", "Tableur texte|*.csv"},
      {form.OpenDialog3, "OpenDialog3", false, ".txt", "EXP_ELEVE", "Fichier texte|*.txt"},
      {form.SaveDialog1, "SaveDialog1", true, ".csv", "fusion_eleves_parents_pronote", "Tableur texte|*.csv"},
      {form.SaveDialog2, "SaveDialog2", true, ".csv", "fusion_profs_pronote", "Tableur texte|*.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.dialog.Name, c.name);
    EXPECT_EQ(c.dialog.Save, c.save);
    EXPECT_EQ(c.dialog.DefaultExt, c.ext);
    EXPECT_EQ(c.dialog.FileName, c.fileName);
    EXPECT_EQ(c.dialog.Filter, c.filter);
    EXPECT_EQ(c.dialog.FilterIndex, 0);
  }
}

// ---- Loads through the buttons ----

struct LoadButton {
  const char* name;
  void (TForm1::*click)();
  const char* dialog;
  const char* initialName;
  TInputState TSession::*input;
  const char* const* file;
};

// Button and dialog numbers do not run together: Button1 opens OpenDialog2, and Button4 opens
// OpenDialog1.
const LoadButton kButtons[] = {
    {"ent", &TForm1::Button1Click, "OpenDialog2", "", &TSession::Ent, &kEntFile},
    {"students", &TForm1::Button2Click, "OpenDialog3", "EXP_ELEVE", &TSession::Students, &kStudentFile},
    {"teachers", &TForm1::Button4Click, "OpenDialog1", "EXP_PROFESSEUR", &TSession::Teachers, &kTeacherFile},
};

TEST_P(FormTest, EachButtonLoadsItsInputThroughItsDialog) {
  Start();
  for (const LoadButton& b : kButtons) {
    SCOPED_TRACE(b.name);
    const std::string path = Input(std::string(b.name) + ".txt", *b.file);
    fake.dialogsRun.clear();
    fake.Answer(path);
    (form.*b.click)();
    ASSERT_EQ(fake.dialogsRun.size(), 1u);
    EXPECT_EQ(fake.dialogsRun[0].Name, b.dialog);
    EXPECT_EQ(fake.dialogsRun[0].FileName, b.initialName);
    TInputState& in = form.Session.*b.input;
    EXPECT_TRUE(in.Loaded);
    EXPECT_EQ(in.FileName, path);
    EXPECT_TRUE(fake.messages.empty()) << fake.messages[0].Text;
  }
  // Every input touched only its own state; rows as the files give them.
  EXPECT_EQ(List(form.Session.Ent.Columns[3]), (std::vector<std::string>{"Zoé", "Anne"}));
  EXPECT_EQ(List(form.Session.Ent.Columns[8]), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(List(form.Session.Students.Columns[2]), (std::vector<std::string>{"Zoé"}));
  EXPECT_EQ(List(form.Session.Students.Columns[5]), (std::vector<std::string>{"Anne"}));
  EXPECT_EQ(List(form.Session.Teachers.Columns[1]), (std::vector<std::string>{"Moulin", "Léger"}));
  EXPECT_EQ(List(form.Session.Teachers.Columns[2]), (std::vector<std::string>{"Cédric", ""}));
  EXPECT_EQ(form.Session.Teachers.ColumnIndex[1], 1);
  EXPECT_EQ(form.Session.Teachers.Lines.Count(), 3u);
  EXPECT_EQ(fake.closeRequests, 0);
}

TEST_P(FormTest, CancelAfterALoadReadsTheSameFileAgain) {
  Start();
  const std::string path = Input("profs.txt", kTeacherFile);
  fake.Answer(path);
  form.Button4Click();
  ASSERT_TRUE(form.Session.Teachers.Loaded);
  // The file changes on disk; a cancelled dialog reloads it under the kept name.
  Input("profs.txt", "Nom;Prénom\nPetit;Jean\n");
  fake.Cancel();
  form.Button4Click();
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_EQ(form.Session.Teachers.FileName, path);
  EXPECT_TRUE(form.Session.Teachers.Loaded);
  EXPECT_EQ(List(form.Session.Teachers.Columns[1]), (std::vector<std::string>{"Petit"}));
  EXPECT_EQ(form.Session.Teachers.ColumnIndex[1], 0);
  // The dialog proposes the last chosen file.
  EXPECT_EQ(fake.dialogsRun.back().FileName, path);
}

TEST_P(FormTest, CancelAtFirstUseCannotLoad) {
  Start();
  for (const LoadButton& b : kButtons) {
    SCOPED_TRACE(b.name);
    fake.messages.clear();
    fake.Cancel();
    (form.*b.click)();
    ASSERT_EQ(fake.messages.size(), 1u);
    // Cancelling does not stop the click: it tries to load an empty name, hence nothing after
    // "charger ". The proposed EXP_ELEVE or EXP_PROFESSEUR is a suggestion only and never becomes
    // the file.
    EXPECT_EQ(fake.messages[0].Text, "Impossible de charger ");
    EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
    EXPECT_EQ(fake.messages[0].Flags, 0);
    EXPECT_FALSE((form.Session.*b.input).Loaded);
  }
  EXPECT_EQ(fake.closeRequests, 0);
  EXPECT_FALSE(form.Terminated());
}

TEST_P(FormTest, UnreadableFileKeepsTheTableAndDropsTheFlag) {
  Start();
  fake.Answer(Input("ent.csv", kEntFile));
  form.Button1Click();
  ASSERT_TRUE(form.Session.Ent.Loaded);
  const TColumnTable before = form.Session.Ent.Columns;
  const std::string absent = dir.File("absent.csv");
  fake.Answer(absent);
  form.Button1Click();
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].Text, "Impossible de charger " + absent);
  EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
  EXPECT_FALSE(form.Session.Ent.Loaded);
  EXPECT_EQ(form.Session.Ent.FileName, absent);
  EXPECT_TRUE(form.Session.Ent.Columns == before);
  EXPECT_EQ(form.Session.Ent.Lines.Count(), 3u);
  EXPECT_EQ(fake.closeRequests, 0);
}

TEST_P(FormTest, MissingColumnEndsTheProgramAndChangesNothing) {
  Start();
  fake.Answer(Input("profs.txt", kTeacherFile));
  form.Button4Click();
  ASSERT_TRUE(form.Session.Teachers.Loaded);
  const TLoadedLines lines = form.Session.Teachers.Lines;
  fake.Answer(Input("other.txt", "Civilité;Nom;Prenom\nM.;X;Y\n"));
  form.Button4Click();
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].Text,
            "Champ PRéNOM non trouvé dans le fichier pronote prof. Si ce champ a changé de nom, modifiez le "
            "fichier noms_champs_pronote_profs.txt en conséquence. L'application va se terminer.");
  EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
  EXPECT_EQ(fake.closeRequests, 1);
  EXPECT_TRUE(form.Terminated());
  EXPECT_TRUE(form.Session.Teachers.Loaded);
  EXPECT_TRUE(form.Session.Teachers.Lines == lines);
}

TEST_P(FormTest, ShortLineNamesTheLineAndTheField) {
  Start();
  const std::string path = Input("eleves.txt", std::string(kStudentFile) + "Martin;Léa;02/03/2011;Martin\r\n");
  fake.Answer(path);
  form.Button2Click();
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].Text,
            "Impossible de charger " + path + " : à la ligne 3, le champ PRéNOM R1 manque (la ligne compte 4 champs).");
  EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
  EXPECT_FALSE(form.Session.Students.Loaded);
  EXPECT_EQ(form.Session.Students.Lines.Count(), 0u);
  EXPECT_EQ(form.Session.Students.Columns[1].Count(), 0u);
  EXPECT_EQ(fake.closeRequests, 0);
}

TEST_P(FormTest, ShortFieldNameFileEndsTheProgram) {
  WriteFieldFiles(dir.Path());
  // Seven lines where the identifiers file needs eight.
  WriteBytes(dir.File(EntFieldFile), "Identifiant\nProfil\nPrenom\nNom\nR1\nR2\nR3\n");
  form.FormCreate();
  ASSERT_FALSE(form.Terminated());
  const std::string path = Input("ent.csv", "Identifiant;Profil;Prenom;Nom;R1;R2;R3;R4\n");
  fake.Answer(path);
  form.Button1Click();
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].Text, "Le fichier noms_champs_ent.txt ne donne que 7 noms de champs (un par ligne) ; il "
                                   "en faut 8 pour charger " +
                                       path + ". Complétez-le. L'application va se terminer.");
  EXPECT_EQ(fake.closeRequests, 1);
  EXPECT_TRUE(form.Terminated());
  EXPECT_FALSE(form.Session.Ent.Loaded);
  EXPECT_EQ(form.Session.Ent.Lines.Count(), 0u);
}

TEST_P(FormTest, EmptyFileHoldsNoHeader) {
  Start();
  const std::string path = Input("vide.txt", "");
  fake.Answer(path);
  form.Button4Click();
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].Text, "Impossible de charger " + path +
                                       " : le fichier ne contient aucune ligne, pas même la ligne des noms de champs.");
  EXPECT_FALSE(form.Session.Teachers.Loaded);
  EXPECT_EQ(fake.closeRequests, 0);
}

TEST_P(FormTest, SampleInputsLoadWithTheSampleFieldFiles) {
  for (std::string_view f : {EntFieldFile, StudentFieldFile, TeacherFieldFile})
    std::filesystem::copy_file(std::filesystem::path(JUMELOR_SOURCE_DIR) / "examples" / f, dir.Path() / f);
  form.FormCreate();
  ASSERT_FALSE(form.Terminated());
  const std::string examples = std::string(JUMELOR_SOURCE_DIR) + "/examples/";
  fake.Answer(examples + "ENT-Identifiants-0123456.csv");
  form.Button1Click();
  fake.Answer(examples + "EXP_ELEVE.txt");
  form.Button2Click();
  fake.Answer(examples + "EXP_PROFESSEUR.txt");
  form.Button4Click();
  for (const auto& m : fake.messages) ADD_FAILURE() << m.Text;
  EXPECT_TRUE(form.Session.Ent.Loaded && form.Session.Students.Loaded && form.Session.Teachers.Loaded);
  EXPECT_EQ(form.Session.Ent.Columns.Rows() + 1, form.Session.Ent.Lines.Count());
  EXPECT_GT(form.Session.Students.Columns.Rows(), 0u);
  EXPECT_EQ(form.Session.Students.Columns[13].Count(), form.Session.Students.Columns.Rows());
  EXPECT_GT(form.Session.Teachers.Columns.Rows(), 0u);
}

TEST_P(FormTest, FormDestroyEmptiesLinesAndTables) {
  Start();
  fake.Answer(Input("profs.txt", kTeacherFile));
  form.Button4Click();
  form.FormDestroy();
  EXPECT_EQ(form.Session.Teachers.Lines.Count(), 0u);
  EXPECT_EQ(form.Session.Teachers.Columns.Rows(), 0u);
  EXPECT_EQ(form.Session.Teachers.FieldNames.Count(), 2u);
}

// Runs every test above once per code page. CpName supplies the suffix, which must differ for each
// one.
INSTANTIATE_TEST_SUITE_P(CodePages, FormTest, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
