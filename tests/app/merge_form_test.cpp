// The two merge buttons of TForm1 through a scripted platform: inputs loaded by the real load buttons
// from fixture files, merged files compared byte for byte, under a UTF-8 and a Windows-1252 code page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/fieldnames.h"
#include "app/unit1.h"
#include "text/codepage.h"
#include "os/os.h"
#include "support/fakeplatform.h"
#include "support/system.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Row = std::vector<std::string>;
using Rows = std::vector<Row>;


std::string Join(const Row& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) out += (i ? ";" : "") + row[i];
  return out;
}

// Column names as in the sample field-name files, with the extra columns real exports carry.
const Row kEntHeader = {"Etablissement", "Identifiant", "Profil", "Prenom", "Nom", "Classe",
                        "Rattachement 1", "Rattachement 2", "Rattachement 3", "Rattachement 4"};
const Row kStudentHeader = {"Nom", "Prenom", "Date de naissance", "Nom responsable 1", "Prenom responsable 1",
                            "Nom responsable 2", "Prenom responsable 2", "Nom responsable 3",
                            "Prenom responsable 3", "Nom responsable 4", "Prenom responsable 4",
                            "Nom responsable 5", "Prenom responsable 5", "INE"};
const Row kTeacherHeader = {"Civilité", "Nom", "Prenom"};

const std::string kStudentOut =
    "uid_ELEVE;nom_ELEVE;prenom_ELEVE;date_naissance;nom_RESP1;prenom_RESP1;CAS_RESP1;nom_RESP2;prenom_RESP2;"
    "CAS_RESP2;nom_RESP3;prenom_RESP3;CAS_RESP3;nom_RESP4;prenom_RESP4;CAS_RESP4;nom_RESP5;prenom_RESP5;CAS_RESP5";
const std::string kTeacherOut = "uid_PROF;nom_PROF;prenom_PROF";

// An ENT line: identifier, profile, first name, last name, links 1..4.
Row Account(std::string id, std::string profile, std::string first, std::string last, std::string l1 = "",
            std::string l2 = "", std::string l3 = "", std::string l4 = "") {
  return {"0350012K", id, profile, first, last, "6A", l1, l2, l3, l4};
}

// A student line: names, birth date, then guardians 1..5 (last, first), padded with empty names.
Row Pupil(std::string last, std::string first, std::string birth, Row guardians = {}) {
  Row r = {last, first, birth};
  guardians.resize(10);
  r.insert(r.end(), guardians.begin(), guardians.end());
  r.push_back("070123456AB");
  return r;
}

// Accounts of every profile, with the traps the matching must get right.
const Rows kEnt = {
    Account("lea.martin", "ELEVE", "Léa", "Martin", "julien.martin", "SOPHIE.BERNARD"),
    Account("julien.martin", "PERSRELELEVE", "Julien", "MARTIN", "lea.martin", "hugo.martin"),
    Account("sophie.bernard", "PERSRELELEVE", "Sophie", "BERNARD", "lea.martin"),
    Account("hugo.martin", "eleve", "Hugo", "MARTIN", "julien.martin", "sophie.bernard", "inconnu.x", ""),
    Account("zoe.durand", "Eleve", "Zoé", "DURAND", "marc.durand"),
    Account("marc.durand", "PERSRELELEVE", "Marc", "DURAND", "zoe.durand"),
    Account("noe.petit", "élève", "Noé", "PETIT"),
    Account("lucas.petit", "ELEVE", "Lucas", "PETIT", "stephane.petit", "ÉMILIE.ROCHE"),
    Account("lucas.petit2", "ELEVE", "LUCAS", "petit", "nicolas.petit"),
    Account("stephane.petit", "PERSRELELEVE", "Stéphane", "PETIT"),
    Account("émilie.roche", "PERSRELELEVE", "Émilie", "ROCHE"),
    Account("nicolas.petit", "PERSRELELEVE", "Nicolas", "PETIT"),
    Account("helene.durand", "ELEVE", "Hélène", "DURAND"),
    Account("vide", "ELEVE", "", ""),
    Account("vide2", "ELEVE", "", ""),
    Account("tim.moreau", "ELEVE", "Timothée", "MOREAU", "anne.roux", "olivier.moreau", "gerard.moreau",
            "jacqueline.moreau"),
    Account("olivier.moreau", "PERSRELELEVE", "Olivier", "MOREAU"),
    Account("jacqueline.moreau", "PERSRELELEVE", "Jacqueline", "MOREAU"),
    Account("gerard.moreau", "PERSRELELEVE", "Gérard", "MOREAU"),
    Account("anne.roux", "PERSRELELEVE", "Anne", "ROUX"),
    Account("jb.delafontaine", "ELEVE", "Jean-Baptiste", "DE LA FONTAINE"),
    Account("eve.dupont", "ELEVE", "Ève", "Dupont", "paul.dupont", "PAUL.DUPONT2"),
    Account("paul.dupont", "PERSRELELEVE", "Paul", "DUPONT"),
    Account("paul.dupont2", "PERSRELELEVE", "paul", "dupont"),
    Account("c.moulin", "ENSEIGNANT", "Cédric", "MOULIN"),
    Account("c.moulin2", "enseignant", "Cédric", "Moulin"),
    Account("h.blanc", "Enseignant", "Hélène", "BLANC-PETIT"),
    Account("a.hebert", "ELEVE", "Agnès", "HÉBERT"),
    Account("t.vide", "ENSEIGNANT", "", ""),
};

const Rows kStudents = {
    Pupil("MARTIN", "Léa", "14/03/2010", {"MARTIN", "Julien", "BERNARD", "Sophie"}),
    Pupil("martin", "HUGO", "02/09/2012", {"Martin", "JULIEN", "Bernard", "sophie"}),
    Pupil("DURAND", "Zoé", "01/01/2011", {"DURAND", "Marc", "Durand", "MARC"}),
    Pupil("PETIT", "Noé", "03/03/2011"),
    Pupil("PETIT", "Lucas", "05/01/2011", {"PETIT", "Stéphane", "ROCHE", "Émilie"}),
    Pupil("Petit", "lucas", "23/04/2012", {"PETIT", "Nicolas", "PETIT", "Aurélie"}),
    Pupil("DURAND", "HÉLÈNE", "04/04/2010"),
    Pupil("", "", "09/12/2009", {"LEFÈVRE", "Thomas"}),
    Pupil("MOREAU", "Timothée", "12/05/2012",
          {"MOREAU", "Olivier", "GIRARD", "Nathalie", "MOREAU", "Jacqueline", "MOREAU", "Gérard", "ROUX", "Anne"}),
    Pupil("DE LA FONTAINE", "Jean Baptiste", "30/06/2010"),
    Pupil("DUPONT", "Ève", "11/02/2012", {"MARTIN", "Claire", "DUPONT", "Paul"}),
    Pupil("N'DIAYE", "Marie \"Mimi\"", "17/08/2011", {"N'DIAYE", "Moussa"}),
};

// The merged file's lines for kStudents against kEnt.
const Rows kStudentsMerged = {
    {"lea.martin", "MARTIN", "Léa", "14/03/2010", "MARTIN", "Julien", "julien.martin", "BERNARD", "Sophie",
     "sophie.bernard", "", "", "", "", "", "", "", "", ""},
    {"hugo.martin", "martin", "HUGO", "02/09/2012", "Martin", "JULIEN", "julien.martin", "Bernard", "sophie",
     "sophie.bernard", "", "", "", "", "", "", "", "", ""},
    // One account carrying the names of guardians 1 and 2: guardian 1 only.
    {"zoe.durand", "DURAND", "Zoé", "01/01/2011", "DURAND", "Marc", "marc.durand", "Durand", "MARC", "", "", "",
     "", "", "", "", "", "", ""},
    {"", "PETIT", "Noé", "03/03/2011", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"lucas.petit", "PETIT", "Lucas", "05/01/2011", "PETIT", "Stéphane", "stephane.petit", "ROCHE", "Émilie",
     "émilie.roche", "", "", "", "", "", "", "", "", ""},
    // Homonym: the first account, with its links, whatever the birth date.
    {"lucas.petit", "Petit", "lucas", "23/04/2012", "PETIT", "Nicolas", "", "PETIT", "Aurélie", "", "", "", "",
     "", "", "", "", "", ""},
    {"", "DURAND", "HÉLÈNE", "04/04/2010", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"vide", "", "", "09/12/2009", "LEFÈVRE", "Thomas", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"tim.moreau", "MOREAU", "Timothée", "12/05/2012", "MOREAU", "Olivier", "olivier.moreau", "GIRARD",
     "Nathalie", "", "MOREAU", "Jacqueline", "jacqueline.moreau", "MOREAU", "Gérard", "gerard.moreau", "ROUX",
     "Anne", "anne.roux"},
    {"", "DE LA FONTAINE", "Jean Baptiste", "30/06/2010", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
     ""},
    // Two links to guardian 2: the later one, written as column 1 has it.
    {"eve.dupont", "DUPONT", "Ève", "11/02/2012", "MARTIN", "Claire", "", "DUPONT", "Paul", "paul.dupont2", "",
     "", "", "", "", "", "", "", ""},
    {"", "N'DIAYE", "Marie \"Mimi\"", "17/08/2011", "N'DIAYE", "Moussa", "", "", "", "", "", "", "", "", "", "",
     "", "", ""},
};

const Rows kTeachers = {
    {"M.", "MOULIN", "Cédric"}, {"Mme", "Blanc-Petit", "HéLèNE"}, {"Mme", "HÉBERT", "Agnès"},
    {"", "", ""},               {"Mme", "BLANC PETIT", "Hélène"},
};
const Rows kTeachersMerged = {
    {"c.moulin", "MOULIN", "Cédric"}, {"h.blanc", "Blanc-Petit", "HéLèNE"}, {"", "HÉBERT", "Agnès"},
    {"t.vide", "", ""},               {"", "BLANC PETIT", "Hélène"},
};

class MergeForm : public ::testing::TestWithParam<CodePageParam> {
protected:
  MergeForm() {
    fake.exeName = (dir.Path() / "jumelor").string();
    for (std::string_view f : {EntFieldFile, StudentFieldFile, TeacherFieldFile})
      fs::copy_file(fs::path(JUMELOR_SOURCE_DIR) / "examples" / f, dir.Path() / f);
    form.FormCreate();
  }

  const CodePage& Cp() const { return GetParam().Get(); }

  // The ENT file as the ENT writes it: UTF-8 with a mark; the Pronote exports in Windows-1252.
  void LoadEnt(const Rows& rows, std::string name = "ENT-Identifiants-0123456.csv") {
    std::string text = "\xEF\xBB\xBF" + Join(kEntHeader) + "\r\n";
    for (const Row& r : rows) text += Join(r) + "\r\n";
    Load(&TForm1::Button1Click, dir.Write(name, text));
  }
  void LoadStudents(const Rows& rows) { Load(&TForm1::Button2Click, dir.Write("EXP_ELEVE.txt", Pronote(kStudentHeader, rows))); }
  void LoadTeachers(const Rows& rows) {
    Load(&TForm1::Button4Click, dir.Write("EXP_PROFESSEUR.txt", Pronote(kTeacherHeader, rows)));
  }

  static std::string Pronote(const Row& header, const Rows& rows) {
    std::string text = Join(header) + "\r\n";
    for (const Row& r : rows) text += Join(r) + "\r\n";
    return Win1252(text);
  }

  void Load(void (TForm1::*button)(), const std::string& path) {
    fake.Answer(path);
    (form.*button)();
    ASSERT_TRUE(fake.messages.empty()) << fake.messages.front().Text;
  }

  // The bytes a merged file must hold: the header, then the lines, each ended by CR LF, in the code page.
  std::string Expected(const std::string& header, const Rows& lines) const {
    std::string text = header + "\r\n";
    for (const Row& r : lines) text += Join(r) + "\r\n";
    return Cp().FromUtf8(text);
  }

  // Runs a merge button, saving to `name` in the test folder; answers the path.
  std::string Merge(void (TForm1::*button)(), const std::string& name) {
    const std::string path = dir.File(name);
    fake.Answer(path);
    (form.*button)();
    return path;
  }

  // What slot k (0: the person's identifier, n: guardian n's) of a row holds.
  std::string Slot(TMergeKind kind, int k, std::size_t row) const {
    return Cp().ToUtf8(form.Session.Slots(kind).Text(row, k, form.Session.Ent.Columns.View(EntId)));
  }
  std::string Slot(int k, std::size_t row) const { return Slot(TMergeKind::Students, k, row); }
  // The merged file the session would write now.
  std::string MergedNow(TMergeKind kind) const { return form.Session.MergedPieces(kind).Rest(); }

  TempDir dir;
  FakePlatform fake;
  TForm1 form{fake, GetParam().Get()};
};

TEST_P(MergeForm, StudentMergeWritesEveryStudentWithTheIdentifiersFound) {
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  const std::string path = Merge(&TForm1::Button3Click, "fusion.csv");

  EXPECT_TRUE(fake.messages.empty());
  ASSERT_EQ(fake.dialogsRun.size(), 3u);
  EXPECT_EQ(fake.dialogsRun.back().Name, "SaveDialog1");
  EXPECT_EQ(fake.dialogsRun.back().FileName, "fusion_eleves_parents_pronote");
  const std::string expected = Expected(kStudentOut, kStudentsMerged);
  EXPECT_TRUE(BytesEqual(expected, ReadBytes(path)));
  EXPECT_TRUE(BytesEqual(expected, MergedNow(TMergeKind::Students)));
  EXPECT_EQ(form.SaveDialog1.FileName, path);
  // The slots hold what the file shows.
  EXPECT_EQ(Slot(0, 0), "lea.martin");
  EXPECT_EQ(Slot(2, 0), "sophie.bernard");
  EXPECT_EQ(Slot(5, 8), "anne.roux");

  // Again over the same tables: the same file.
  Merge(&TForm1::Button3Click, "fusion2.csv");
  EXPECT_TRUE(BytesEqual(expected, ReadBytes(dir.File("fusion2.csv"))));
}

TEST_P(MergeForm, TeacherMergeWritesEveryTeacherWithTheIdentifierFound) {
  LoadTeachers(kTeachers);
  LoadEnt(kEnt);
  const std::string path = Merge(&TForm1::Button5Click, "profs.csv");

  EXPECT_TRUE(fake.messages.empty());
  ASSERT_EQ(fake.dialogsRun.size(), 3u);
  EXPECT_EQ(fake.dialogsRun.back().Name, "SaveDialog2");
  EXPECT_EQ(fake.dialogsRun.back().FileName, "fusion_profs_pronote");
  const std::string expected = Expected(kTeacherOut, kTeachersMerged);
  EXPECT_TRUE(BytesEqual(expected, ReadBytes(path)));
  EXPECT_TRUE(BytesEqual(expected, MergedNow(TMergeKind::Teachers)));
  // The student side is neither read nor touched.
  EXPECT_EQ(form.Session.Students.Columns.Rows(), 0u);
  EXPECT_EQ(form.Session.Slots(TMergeKind::Students).Latest(), nullptr);
}

TEST_P(MergeForm, ExportsWithoutDataLinesGiveTheHeaderAlone) {
  LoadEnt(kEnt);
  LoadStudents({});
  LoadTeachers({});
  EXPECT_TRUE(BytesEqual(Expected(kStudentOut, {}), ReadBytes(Merge(&TForm1::Button3Click, "e.csv"))));
  EXPECT_TRUE(BytesEqual(Expected(kTeacherOut, {}), ReadBytes(Merge(&TForm1::Button5Click, "p.csv"))));
}

TEST_P(MergeForm, EntWithoutDataLinesLeavesEveryoneUnmatched) {
  LoadEnt({});
  LoadStudents(kStudents);
  LoadTeachers(kTeachers);
  Rows students = kStudentsMerged;
  for (Row& r : students)
    for (int k : {0, 6, 9, 12, 15, 18}) r[static_cast<std::size_t>(k)].clear();
  Rows teachers = kTeachersMerged;
  for (Row& r : teachers) r[0].clear();
  EXPECT_TRUE(BytesEqual(Expected(kStudentOut, students), ReadBytes(Merge(&TForm1::Button3Click, "e.csv"))));
  EXPECT_TRUE(BytesEqual(Expected(kTeacherOut, teachers), ReadBytes(Merge(&TForm1::Button5Click, "p.csv"))));
  EXPECT_TRUE(fake.messages.empty());
}

TEST_P(MergeForm, MergeAfterAnotherEntFileKeepsEarlierIdentifiers) {
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  LoadTeachers(kTeachers);
  Merge(&TForm1::Button3Click, "e1.csv");
  Merge(&TForm1::Button5Click, "p1.csv");

  // The second file knows only Léa (under a new identifier) and the student with the accented capitals.
  LoadEnt({Account("lea.martin.2", "ELEVE", "Léa", "MARTIN", "j.martin.2"),
           Account("j.martin.2", "PERSRELELEVE", "Julien", "Martin"),
           Account("helene.d", "ELEVE", "HÉLÈNE", "DURAND"), Account("moulin.c", "ENSEIGNANT", "Cédric", "Moulin")},
          "ENT-2.csv");
  Rows students = kStudentsMerged;
  students[0][0] = "lea.martin.2";
  students[0][6] = "j.martin.2";  // replaced; CAS_RESP2 keeps sophie.bernard
  students[6][0] = "helene.d";
  EXPECT_TRUE(BytesEqual(Expected(kStudentOut, students), ReadBytes(Merge(&TForm1::Button3Click, "e2.csv"))));
  Rows teachers = kTeachersMerged;
  teachers[0][0] = "moulin.c";
  EXPECT_TRUE(BytesEqual(Expected(kTeacherOut, teachers), ReadBytes(Merge(&TForm1::Button5Click, "p2.csv"))));

  // Loading the export again is what clears its slots.
  LoadStudents(kStudents);
  EXPECT_EQ(Slot(0, 1), "");
  EXPECT_EQ(Slot(0, 0), "");
}

TEST_P(MergeForm, CancelledSaveWritesNothingAndKeepsTheSlots) {
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  LoadTeachers(kTeachers);
  const auto before = std::vector<fs::path>(fs::directory_iterator(dir.Path()), fs::directory_iterator());

  fake.Cancel();
  form.Button3Click();
  fake.Cancel();
  form.Button5Click();

  EXPECT_TRUE(fake.messages.empty());
  EXPECT_EQ(fake.dialogsRun.size(), 5u);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.Path()), fs::directory_iterator()).size(),
            before.size());
  EXPECT_EQ(Slot(0, 0), "lea.martin");
  EXPECT_EQ(Slot(TMergeKind::Teachers, 0, 0), "c.moulin");
  // The match was made before the dialog ran.
  EXPECT_TRUE(BytesEqual(Expected(kStudentOut, kStudentsMerged), MergedNow(TMergeKind::Students)));
  EXPECT_TRUE(BytesEqual(Expected(kTeacherOut, kTeachersMerged), MergedNow(TMergeKind::Teachers)));
  // A cancelled dialog keeps its initial name.
  EXPECT_EQ(form.SaveDialog1.FileName, "fusion_eleves_parents_pronote");
}

// Which inputs are loaded when a merge button is pressed.
struct PreconditionCase {
  const char* Name;
  bool Ent, Students, Teachers;
  bool StudentReloadFails = false, EntReloadFails = false;
};

const PreconditionCase kPreconditions[] = {
    {"nothing_loaded", false, false, false},
    {"ent_only", true, false, false},
    {"students_only", false, true, false},
    {"teachers_only", false, false, true},
    {"both_exports_without_ent", false, true, true},
    {"students_reload_failed", true, true, false, true},
    {"ent_reload_failed", true, true, true, false, true},
};

TEST_P(MergeForm, PreconditionMessageAndNothingElse) {
  for (const PreconditionCase& c : kPreconditions) {
    SCOPED_TRACE(c.Name);
    TempDir here;
    FakePlatform p;
    p.exeName = fake.exeName;
    TForm1 f(p, Cp());
    f.FormCreate();
    auto load = [&](void (TForm1::*button)(), const std::string& path) {
      p.Answer(path);
      (f.*button)();
    };
    if (c.Ent) load(&TForm1::Button1Click, here.Write("ent.csv", "Identifiant;Profil;Prenom;Nom;Rattachement 1;Rattachement 2;Rattachement 3;Rattachement 4\r\nu;ELEVE;A;B;;;;\r\n"));
    if (c.Students) load(&TForm1::Button2Click, here.Write("e.txt", Pronote(kStudentHeader, {Pupil("B", "A", "01/01/2010")})));
    if (c.Teachers) load(&TForm1::Button4Click, here.Write("p.txt", Pronote(kTeacherHeader, {{"M.", "B", "A"}})));
    if (c.StudentReloadFails) load(&TForm1::Button2Click, here.File("absent.txt"));
    if (c.EntReloadFails) load(&TForm1::Button1Click, here.File("absent.csv"));
    p.messages.clear();
    const std::size_t dialogs = p.dialogsRun.size();
    const TColumnTable students = f.Session.Students.Columns, teachers = f.Session.Teachers.Columns;

    const bool studentsReady = c.Ent && !c.EntReloadFails && c.Students && !c.StudentReloadFails;
    const bool teachersReady = c.Ent && !c.EntReloadFails && c.Teachers;
    if (!studentsReady) {
      f.Button3Click();
      ASSERT_EQ(p.messages.size(), 1u);
      EXPECT_EQ(p.messages[0].Text, "Fichier ENT ou Pronote non chargé, fusion impossible.");
      EXPECT_EQ(p.messages[0].Caption, "Hélas");
      EXPECT_EQ(p.messages[0].Flags, 0);
    }
    p.messages.clear();
    if (!teachersReady) {
      f.Button5Click();
      ASSERT_EQ(p.messages.size(), 1u);
      EXPECT_EQ(p.messages[0].Text, "Fichier ENT ou Pronote prof non chargé, fusion impossible.");
      EXPECT_EQ(p.messages[0].Caption, "Hélas");
      EXPECT_EQ(p.messages[0].Flags, 0);
    }
    EXPECT_EQ(p.dialogsRun.size(), dialogs);
    EXPECT_EQ(f.Session.Students.Columns, students);
    EXPECT_EQ(f.Session.Teachers.Columns, teachers);
    EXPECT_EQ(f.Session.Slots(TMergeKind::Students).Latest(), nullptr);
    EXPECT_EQ(f.Session.Slots(TMergeKind::Teachers).Latest(), nullptr);
  }
}

// ---- Saving ----

struct SaveFailure {
  const char* Name;
  // The path to save to, given the test folder; may prepare the folder.
  std::string (*Path)(const TempDir& dir);
};

const SaveFailure kSaveFailures[] = {
    {"parent_is_a_file", [](const TempDir& d) { return d.Write("plain.txt", "x") + "/fusion.csv"; }},
    {"folder_missing", [](const TempDir& d) { return d.File("absent") + "/fusion.csv"; }},
    {"target_is_a_folder",
     [](const TempDir& d) {
       fs::create_directory(d.File("dossier.csv"));
       return d.File("dossier.csv");
     }},
    // Refused even to root.
    {"proc", [](const TempDir&) { return std::string("/proc/jumelor-fusion.csv"); }},
};

TEST_P(MergeForm, SaveFailureIsReportedNamingTheFileAndKeepsTheSlots) {
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  LoadTeachers(kTeachers);
  for (const SaveFailure& c : kSaveFailures) {
    for (const bool students : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (students ? " students" : " teachers"));
      const auto button = students ? &TForm1::Button3Click : &TForm1::Button5Click;
      TempDir here;
      const std::string path = c.Path(here);
      fake.messages.clear();
      fake.Answer(path);
      (form.*button)();
      ASSERT_EQ(fake.messages.size(), 1u);
      EXPECT_THAT(fake.messages[0].Text, HasSubstr(path));
      EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
      EXPECT_EQ(fake.messages[0].Flags, 0);
      // The merge itself went through.
      if (students) EXPECT_EQ(Slot(0, 0), "lea.martin");
      else EXPECT_EQ(Slot(TMergeKind::Teachers, 0, 0), "c.moulin");
      // Nothing was left behind: the folder holds only what the case put there.
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(here.Path())) ++entries;
      EXPECT_LE(entries, 1u);
      if (fs::exists(here.Path() / "plain.txt")) EXPECT_EQ(ReadBytes(here.File("plain.txt")), "x");
    }
  }
}

// The save dialog opens among the inputs: a merged file must never replace one of them, nor a
// field-name file, whatever path names it. Nothing is written, and the message names both files.
struct GuardedTarget {
  const char* Name;
  const char* Protected;  // the file in the test folder that the path names
  std::string (*Path)(const TempDir& dir);
};

const GuardedTarget kGuardedTargets[] = {
    {"ent_file", "ENT-Identifiants-0123456.csv", [](const TempDir& d) { return d.File("ENT-Identifiants-0123456.csv"); }},
    {"student_export", "EXP_ELEVE.txt", [](const TempDir& d) { return d.File("EXP_ELEVE.txt"); }},
    {"teacher_export", "EXP_PROFESSEUR.txt", [](const TempDir& d) { return d.File("EXP_PROFESSEUR.txt"); }},
    {"field_name_file", "noms_champs_pronote.txt", [](const TempDir& d) { return d.File("noms_champs_pronote.txt"); }},
    {"another_spelling", "EXP_ELEVE.txt", [](const TempDir& d) { return d.File("sous") + "/../EXP_ELEVE.txt"; }},
    // Read earlier in the run, since replaced by another ENT file: still an input of this run.
    {"earlier_ent_file", "ENT-ancien.csv", [](const TempDir& d) { return d.File("ENT-ancien.csv"); }},
};

TEST_P(MergeForm, SaveNeverReplacesAnInputOfTheRunNorAFieldNameFile) {
  LoadEnt(kEnt, "ENT-ancien.csv");
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  LoadTeachers(kTeachers);
  fs::create_directory(dir.Path() / "sous");
  for (const GuardedTarget& c : kGuardedTargets) {
    for (const bool students : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (students ? " students" : " teachers"));
      const std::string target = dir.File(c.Protected);
      const std::string before = ReadBytes(target);
      fake.messages.clear();
      fake.Answer(c.Path(dir));
      (form.*(students ? &TForm1::Button3Click : &TForm1::Button5Click))();
      ASSERT_EQ(fake.messages.size(), 1u);
      EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
      EXPECT_THAT(fake.messages[0].Text, HasSubstr(c.Protected));
      EXPECT_THAT(fake.messages[0].Text, HasSubstr("Choisissez un autre nom"));
      EXPECT_EQ(ReadBytes(target), before);
      // The merge itself went through; only the save was refused.
      EXPECT_NE(form.Session.Slots(students ? TMergeKind::Students : TMergeKind::Teachers).Latest(), nullptr);
    }
  }
  // No question is asked before a refusal.
  EXPECT_TRUE(fake.questions.empty());
  // Any other file is replaced once the user said so.
  const std::string other = dir.Write("autre.csv", "x");
  fake.messages.clear();
  fake.replies.push_back(true);
  Merge(&TForm1::Button5Click, "autre.csv");
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_EQ(fake.questions.size(), 1u);
  EXPECT_TRUE(BytesEqual(Expected(kTeacherOut, kTeachersMerged), ReadBytes(other)));
  // A name the teacher dialog was given last but that could not be read is no file of the run.
  fake.Answer(dir.File("absent.txt"));
  form.Button4Click();
  fake.messages.clear();
  Merge(&TForm1::Button3Click, "absent.txt");
  EXPECT_TRUE(fake.messages.empty()) << fake.messages.front().Text;
  EXPECT_TRUE(fs::exists(dir.File("absent.txt")));
}

// A save dialog confirmed over a file that is no earlier merged file of Jumelor (an export typed by
// mistake, a spreadsheet of the user's) asks first; "Non" brings the dialog back, and cancelling it
// leaves the file as it was. Earlier merged files, of either merge, are replaced without a question, as
// users replace them every time.
TEST_P(MergeForm, AFileThatIsNoMergedFileIsReplacedOnlyOnceTheUserSaysSo) {
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  LoadTeachers(kTeachers);
  const std::string students = Expected(kStudentOut, kStudentsMerged), teachers = Expected(kTeacherOut, kTeachersMerged);
  const struct {
    const char* Name;
    std::string Before;  // the file's bytes before the save ("-": no file)
    bool Asked;
  } cases[] = {
      {"no file", "-", false},
      {"empty file", "", false},
      {"students' merged file", Win1252(kStudentOut + "\r\nx;y\r\n"), false},
      {"teachers' merged file, LF", kTeacherOut + "\n", false},
      {"teachers' merged file alone", kTeacherOut + "\r\n", false},
      {"a Pronote export not loaded", Win1252("Civilité;Nom;Prenom\r\nM.;MOULIN;Claude\r\n"), true},
      {"a longer first line", kTeacherOut + ";note\r\n", true},
      {"the first line without its line break", kTeacherOut, true},
      {"a merged file's header further down", "notes\r\n" + kStudentOut + "\r\n", true},
  };
  for (const bool studentMerge : {true, false}) {
    const auto button = studentMerge ? &TForm1::Button3Click : &TForm1::Button5Click;
    const std::string& merged = studentMerge ? students : teachers;
    for (const auto& c : cases) {
      for (const bool yes : {true, false}) {
        if (!c.Asked && !yes) continue;
        SCOPED_TRACE(std::string(c.Name) + (studentMerge ? ", students" : ", teachers") + (yes ? ", oui" : ", non"));
        TempDir here;
        const std::string path = here.File("EXP_PROFESSEUR.txt");
        if (c.Before != "-") here.Write("EXP_PROFESSEUR.txt", c.Before);
        fake.questions.clear();
        fake.messages.clear();
        const std::size_t dialogs = fake.dialogsRun.size();
        fake.Answer(path);
        if (c.Asked) {
          fake.replies.push_back(yes);
          if (!yes) fake.Cancel();  // the dialog comes back; the user then cancels it
        }
        (form.*button)();
        EXPECT_TRUE(fake.messages.empty());
        EXPECT_TRUE(fake.replies.empty());
        ASSERT_EQ(fake.questions.size(), c.Asked ? 1u : 0u);
        if (c.Asked) {
          EXPECT_EQ(fake.questions[0].Text, "« " + FileNameForMessage(path, Cp()) +
                                                " » existe déjà et n'est pas un fichier de fusion de Jumelor. Le remplacer ?");
          EXPECT_EQ(fake.questions[0].Caption, "Jumelor");
        }
        EXPECT_EQ(fake.dialogsRun.size(), dialogs + (c.Asked && !yes ? 2 : 1));
        if (c.Asked && !yes) {
          EXPECT_EQ(ReadBytes(path), c.Before);
          // The dialog came back with the name the user had typed.
          EXPECT_EQ(fake.dialogsRun.back().FileName, path);
        } else {
          EXPECT_TRUE(BytesEqual(merged, ReadBytes(path)));
        }
      }
    }
  }
  // "Non", then another name: that one is written, the first file kept.
  TempDir here;
  const std::string kept = here.Write("notes.csv", "mes notes\r\n");
  fake.questions.clear();
  fake.Answer(kept);
  fake.replies.push_back(false);
  fake.Answer(here.File("fusion.csv"));
  form.Button5Click();
  EXPECT_EQ(fake.questions.size(), 1u);
  EXPECT_EQ(ReadBytes(kept), "mes notes\r\n");
  EXPECT_TRUE(BytesEqual(teachers, ReadBytes(here.File("fusion.csv"))));
}

// The session's merged file, written or handed over in pieces, is the same bytes; a save is refused or
// fails with a message naming the file, and writes nothing.
TEST_P(MergeForm, MergedFileWrittenOrInPiecesRefusedAndReported) {
  LoadEnt(kEnt, "ENT-ancien.csv");
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  LoadTeachers(kTeachers);
  fs::create_directory(dir.Path() / "sous");
  TSession& session = form.Session;
  for (const bool students : {true, false}) {
    SCOPED_TRACE(students ? "students" : "teachers");
    const TMergeKind kind = students ? TMergeKind::Students : TMergeKind::Teachers;
    const std::string expected =
        students ? Expected(kStudentOut, kStudentsMerged) : Expected(kTeacherOut, kTeachersMerged);
    const TMergeResult merged = session.Merge(kind);
    ASSERT_TRUE(merged.Outcome.Ok());
    EXPECT_EQ(merged.Counts.Rows, (students ? kStudents : kTeachers).size());
    const std::string path = dir.File("fusion.csv");
    ASSERT_TRUE(session.SaveMerged(kind, path).Ok());
    EXPECT_TRUE(BytesEqual(expected, ReadBytes(path)));
    std::string pieces;
    TMergedPieces next = session.MergedPieces(kind);
    for (std::string_view piece = next.Next(); !piece.empty(); piece = next.Next()) pieces.append(piece);
    EXPECT_TRUE(BytesEqual(expected, pieces));

    for (const GuardedTarget& c : kGuardedTargets) {
      SCOPED_TRACE(c.Name);
      const std::string target = dir.File(c.Protected);
      const std::string before = ReadBytes(target);
      const TOutcome refused = session.SaveMerged(kind, c.Path(dir));
      EXPECT_FALSE(refused.Ok());
      EXPECT_THAT(refused.Message, HasSubstr("Choisissez un autre nom"));
      EXPECT_THAT(refused.Message, HasSubstr(c.Protected));
      EXPECT_EQ(refused.Caption, "Hélas...");
      EXPECT_EQ(ReadBytes(target), before);
    }
    for (const SaveFailure& c : kSaveFailures) {
      SCOPED_TRACE(c.Name);
      TempDir here;
      const std::string failing = c.Path(here);
      const TOutcome failed = session.SaveMerged(kind, failing);
      EXPECT_FALSE(failed.Ok());
      EXPECT_THAT(failed.Message, HasSubstr(failing));
      EXPECT_THAT(failed.Message, HasSubstr("Impossible"));
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(here.Path())) ++entries;
      EXPECT_LE(entries, 1u);
    }
  }
}

// A path is data text in the code page: the message shows its letters, not its raw bytes.
TEST_P(MergeForm, SaveFailureShowsAnAccentedPathAsLetters) {
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  // A name in the code page where names are the locale's bytes; UTF-8 where they always are.
  const std::string folder = dir.Write(os::FileNamesAreUtf8() ? "Élèves" : Cp().FromUtf8("Élèves"), "x");
  fake.messages.clear();
  fake.Answer(folder + "/fusion.csv");
  form.Button3Click();
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_THAT(fake.messages[0].Text, HasSubstr("Élèves/fusion.csv\""));
  EXPECT_THAT(fake.messages[0].Text, HasSubstr("Impossible"));
}

// A file already there is replaced whole by a save, and left exactly as it was by a failed one.
TEST_P(MergeForm, ExistingFileIsReplacedWholeOrLeftIntact) {
  LoadEnt(kEnt);
  LoadStudents(kStudents);
  const std::string path = dir.Write("fusion.csv", std::string(100000, 'x'));
  fake.replies.push_back(true);  // no merged file: replaced once the user says so
  Merge(&TForm1::Button3Click, "fusion.csv");
  EXPECT_TRUE(BytesEqual(Expected(kStudentOut, kStudentsMerged), ReadBytes(path)));

  const std::string previous = Win1252(kStudentOut + "\r\nancien contenu\r\n");
  WriteBytes(path, previous);
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();
  std::string reason;
  {
    const SaveBlocker blocker(path);
    reason = blocker.Reason();
    fake.Answer(path);
    form.Button3Click();
  }
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_THAT(fake.messages[0].Text, HasSubstr(path));
  EXPECT_THAT(fake.messages[0].Text, HasSubstr(reason));
  EXPECT_EQ(fake.messages[0].Caption, "Hélas...");
  EXPECT_TRUE(BytesEqual(previous, ReadBytes(path)));
  EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(CodePages, MergeForm,
                         ::testing::Values(CodePageParam{"utf8", &Utf8Cp}, CodePageParam{"cp1252", &Cp1252}),
                         [](const ::testing::TestParamInfo<CodePageParam>& info) { return info.param.Name; });

}  // namespace
}  // namespace jumelor::test
