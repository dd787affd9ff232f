// The real jumelor-cli, run on small fixtures in a fresh folder: its merged files equal the window
// logic's for the same inputs and code page, its exit codes and messages, standard output, the review.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "cli/cli_program.h"
#include "merge/review.h"
#include "os/os.h"
#include "merge/merge.h"
#include "support/fakeplatform.h"
#include "support/resaved.h"
#include "support/system.h"
#include "support/testsupport.h"
#include "text/codepage.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;

// Ends with a slash, so callers append a bare file name. Runs use a temporary folder as their
// current one, which is why sample inputs are named through this prefix and not relatively.
const std::string Examples = std::string(JUMELOR_SOURCE_DIR) + "/examples/";

using Result = ProgramRun;

// Runs jumelor-cli with `args` in `cwd` under the locale `locale` ("": the system's own), standard
// output and error captured.
Result RunCli(const std::vector<std::string>& args, const TempDir& cwd,
              const std::string& locale = ProgramLocales().front()) {
  // With the fixture folder as current folder, relative arguments such as "o.csv" or "--champs ."
  // resolve inside it, and tests read the results back through dir.File().
  ProgramOptions o;
  o.Cwd = Utf8Path(cwd.Path());
  // LC_ALL outranks LANG and the other LC_ variables, so one entry settles the code page of the
  // run. An empty locale adds no entry.
  if (!locale.empty()) o.Env.push_back("LC_ALL=" + locale);
  return RunProgram(CliProgram(), args, o);
}

// Splits at "\n", which is dropped. A final newline does not open another line: "a\n" gives one
// entry and "a" gives the same, while "a\n\n" gives "a" and an empty one. Empty text gives no
// entry, and a "\r" stays at the end of its line. The failure test relies on this to count exactly
// one message.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Copies the three sample field-name files into `dir`.
void CopyFieldFiles(const TempDir& dir) {
  // copy_file without options throws when the target exists, so a folder can be filled once. The
  // students' run needs the teachers' field file too, hence all three are copied whatever the
  // command.
  for (const char* f : {"noms_champs_ent.txt", "noms_champs_pronote.txt", "noms_champs_pronote_profs.txt"})
    fs::copy_file(Examples + f, dir.File(f));
}

// What the window writes for the same inputs: TForm1 driven through the scripted platform.
std::string WindowMerge(bool students, const std::string& ent, const std::string& pronote, const std::string& fields,
                        const CodePage& cp, const TempDir& dir) {
  FakePlatform platform;
  // The form looks for its field-name files beside the program, so the folder part of this made-up
  // program name decides which ones it reads. No program has to exist there.
  platform.exeName = fields + "/jumelor";
  TForm1 form(platform, cp);
  form.FormCreate();
  // If start-up had ended the form, for example over a missing field-name file, the clicks below
  // would not produce a merge to compare with.
  EXPECT_FALSE(form.Terminated());
  // Each answer is queued before the click whose dialog takes it. The order is ENT file, export,
  // then output, as the merge needs both inputs loaded.
  platform.Answer(ent);
  form.Button1Click();
  platform.Answer(pronote);
  // Button1 loads the ENT file for both kinds of merge. Students then go through buttons 2 and 3,
  // teachers through 4 and 5; mixing the pairs would save a merge whose export was not loaded.
  if (students) form.Button2Click();
  else form.Button4Click();
  // A name of its own, distinct from the "cli.csv" of the program's run, lets both results stay in
  // one folder until they are compared.
  const std::string out = dir.File(students ? "fenetre_eleves.csv" : "fenetre_profs.csv");
  platform.Answer(out);
  if (students) form.Button3Click();
  else form.Button5Click();
  // The streamed part is evaluated just when the check fails, that is when there is at least one
  // message, so front() is not called on an empty list.
  EXPECT_TRUE(platform.messages.empty()) << platform.messages.front().Text;
  return ReadBytes(out);
}

// Turns UTF-8 text into the bytes of a UTF-16 little-endian file, starting with the FF FE mark.
// The input must be well formed, since continuation bytes are read without a bounds check, and
// limited to characters of one to three UTF-8 bytes, because no surrogate pairs are made. "é" is
// C3 A9: (03 << 6) | 29 = E9, written as E9 00.
std::string Utf16Le(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t c = b;
    std::size_t n = 1;
    // The E0 test has to come before the C0 one, which three-byte lead bytes would pass as well.
    // The comma operator sets the code and the length in one branch: E2 82 AC gives 20AC with n =
    // 3.
    if (b >= 0xE0) c = ((b & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu), n = 3;
    else if (b >= 0xC0) c = ((b & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu), n = 2;
    i += n;
    // Low byte first. For ASCII the high byte is zero, and appending char by char keeps these
    // zeros, where a C string would stop at the first.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Eight columns, so each ENT row written in the tests needs seven semicolons. The last four hold
// the identifiers of linked accounts, as "p1;P2;;" for a student with two parents.
constexpr const char* EntHeader = "Identifiant;Profil;Prenom;Nom;Rattachement 1;Rattachement 2;Rattachement 3;Rattachement 4\r\n";
// Thirteen columns: name, first name, birth date, then five pairs for the responsible adults. Rows
// need twelve semicolons to be complete; the short-line failure test breaks this on purpose.
constexpr const char* StudentHeader =
    "Nom;Prenom;Date de naissance;Nom responsable 1;Prenom responsable 1;Nom responsable 2;Prenom responsable 2;"
    "Nom responsable 3;Prenom responsable 3;Nom responsable 4;Prenom responsable 4;Nom responsable 5;"
    "Prenom responsable 5\r\n";

// Inputs written as the named case says; the samples are one of them.
struct Fixture {
  const char* name;
  // Chooses the command, the export option, the window's buttons and, for an empty pronote, which
  // sample export is used.
  bool students;
  // Because empty stands for the sample, a file of zero bytes cannot be expressed here; the
  // smallest fixtures hold a header line.
  std::string ent;      // file bytes; empty: the sample ENT file
  std::string pronote;  // file bytes; empty: the sample export
};

// The rows hold the awkward matches: a link written "P2" for account p2, profiles in mixed case,
// two accounts for Léa Martin and two for Éric Lambert that differ by case. No result is stated
// here, as the test compares the program with the window and not with fixed text.
std::vector<Fixture> Fixtures() {
  const std::string ent = std::string(EntHeader) +
                          "e1;ELEVE;Léa;Martin;p1;P2;;\r\n"
                          "p1;PARENT;Julien;MARTIN;;;;\r\n"
                          "p2;PARENT;Sophie;Bernard;;;;\r\n"
                          "e2;eleve;Hélène;DURAND;p5;;;\r\n"
                          "e3;ELEVE;Léa;MARTIN;;;;\r\n"
                          "p5;PARENT;Ana;CINQ;;;;\r\n"
                          "t1;Enseignant;Éric;LAMBERT;;;;\r\n"
                          "t2;ENSEIGNANT;Éric;Lambert;;;;\r\n"
                          "t3;ENSEIGNANT;Agnès;Hébert;;;;\r\n";
  // Covers capitals with accents against small letters, blanks around names, a quoted name, and a
  // gap in the adults: in the third row X;Y is the first pair and CINQ;Ana the fifth, with three
  // empty pairs between.
  const std::string students = std::string(StudentHeader) +
                               "MARTIN;Léa;01/02/2010;MARTIN;Julien;BERNARD;Sophie;;;;;;\r\n"
                               "DURAND;HÉLÈNE;03/04/2011;;;;;;;;;;\r\n"
                               " DURAND ;Hélène ;05/06/2012;X;Y;;;;;;;CINQ;Ana\r\n"
                               "\"GUILLEMET\";Zoé;;;;;;;;;;;\r\n";
  // The same teacher appears in capitals and in small letters, and the last row has two empty
  // fields.
  const std::string teachers = "Nom;Prenom\r\nLAMBERT;Éric\r\nHÉBERT;Agnès\r\nHébert;Agnès\r\n;\r\n";
  // The same ENT text is given as UTF-16, Windows-1252 and UTF-8 with or without a mark, and the
  // export's encoding varies separately. Each entry runs under each program locale, so a file's
  // encoding often differs from the code page of the run.
  return {
      {"samples_students", true, "", ""},
      {"samples_teachers", false, "", ""},
      {"utf16_ent_cp1252_export", true, Utf16Le(ent), Win1252(students)},
      {"utf8_ent_utf8_export_lf", true, ent, students},
      {"cp1252_everything", true, Win1252(ent), Win1252(students)},
      {"teachers_utf8_mark", false, "\xEF\xBB\xBF" + ent, "\xEF\xBB\xBF" + teachers},
      {"export_header_only", true, ent, StudentHeader},
      {"ent_header_only", false, EntHeader, teachers},
  };
}

// The code page a run under `locale` has.
std::shared_ptr<const CodePage> PageOf(const std::string& locale) {
  return CodePage::FromCodeset(LocaleCodeset(locale));
}

// The expected merged files of the samples for the code page of the run, where there are some.
std::optional<std::string> ExpectedFolder(const CodePage& cp) {
  if (cp.IsUtf8()) return Examples + "attendu/";
  if (cp.Name() == "cp1252") return Examples + "attendu/cp1252/";
  // Any other code page has no expected files, and callers must test the result before using it:
  // they skip the test or leave out that comparison. The two folders end with a slash so that a
  // file name can follow directly.
  return std::nullopt;
}

TEST(CliTest, SamplesMergeToTheirExpectedFiles) {
  const auto& cp = *PageOf(ProgramLocales().front());
  const auto folder = ExpectedFolder(cp);
  if (!folder) GTEST_SKIP() << "no expected files for the code page " << cp.Name();
  TempDir dir;
  const std::string ent = Examples + "ENT-Identifiants-0123456.csv";
  // The commands run twice each in one folder, first without and then with --rapport, writing to
  // the same output name both times.
  struct {
    const char* name;
    std::vector<std::string> args;
    const char* output;
    const char* expected;
    // Looked up in "attendu/" itself, not in the code page's folder: the review lists are stored
    // once in UTF-8 and converted to the page of the run, whereas merged files have a stored copy
    // for each page.
    const char* expectedReview;
  } cases[] = {
      {"students", {"eleves", "--ent", ent, "--eleves", Examples + "EXP_ELEVE.txt", "--sortie", "fusion_eleves.csv"},
       "fusion_eleves.csv", "fusion_eleves_parents_pronote.csv", "rapport_eleves.csv"},
      {"teachers", {"profs", "--ent", ent, "--profs", Examples + "EXP_PROFESSEUR.txt", "--sortie", "fusion_profs.csv"},
       "fusion_profs.csv", "fusion_profs_pronote.csv", "rapport_profs.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Run from a folder without field-name files: they are found beside the program.
    const Result r = RunCli(c.args, dir);
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(BytesEqual(ReadBytes(*folder + c.expected), ReadBytes(dir.File(c.output))));
    EXPECT_EQ(r.Out, "");
    // The review list beside it leaves the merged file as it is, byte for byte.
    std::vector<std::string> args = c.args;
    // Added at the end of a copy of the arguments, so the two runs differ by this option alone and
    // any change in the merged file would come from it.
    args.insert(args.end(), {"--rapport", "rapport.csv"});
    const Result reviewed = RunCli(args, dir);
    EXPECT_EQ(reviewed.Code, 0) << reviewed.Err;
    EXPECT_TRUE(BytesEqual(ReadBytes(*folder + c.expected), ReadBytes(dir.File(c.output))));
    // The list is written in the run's code page, as the merged file.
    EXPECT_TRUE(BytesEqual(cp.FromUtf8(ReadBytes(Examples + "attendu/" + c.expectedReview)),
                           ReadBytes(dir.File("rapport.csv"))));
  }
}

// For each locale and fixture, the window's code makes the reference file in this process, then
// the program merges the same inputs twice, to a file and to standard output. A new folder for
// each pair keeps an earlier result from being mistaken for the current one.
TEST(CliTest, OutputIsTheWindowsOutputByteForByte) {
  for (const std::string& locale : ProgramLocales()) {
    // Held as a shared pointer through the inner loop, as the form is given a reference to the
    // page.
    const auto cp = PageOf(locale);
    for (const Fixture& f : Fixtures()) {
      SCOPED_TRACE(std::string(f.name) + " under " + (locale.empty() ? std::string("the system") : locale));
      TempDir dir;
      CopyFieldFiles(dir);
      const std::string ent = f.ent.empty() ? Examples + "ENT-Identifiants-0123456.csv" : dir.Write("ent.csv", f.ent);
      const std::string pronote = f.pronote.empty() ? Examples + (f.students ? "EXP_ELEVE.txt" : "EXP_PROFESSEUR.txt")
                                                    : dir.Write("export.txt", f.pronote);
      // The window and the program are pointed at the same folder of field-name files, the program
      // through --champs, so a difference can come from the merge but not from the column names.
      const std::string window = WindowMerge(f.students, ent, pronote, Utf8Path(dir.Path()), *cp, dir);
      const Result r = RunCli({f.students ? "eleves" : "profs", "--ent", ent, f.students ? "--eleves" : "--profs",
                               pronote, "--sortie", "cli.csv", "--champs", Utf8Path(dir.Path())},
                              dir, locale);
      EXPECT_EQ(r.Code, 0) << r.Err;
      EXPECT_TRUE(BytesEqual(window, ReadBytes(dir.File("cli.csv"))));
      // Standard output carries the same bytes.
      const Result piped = RunCli({f.students ? "eleves" : "profs", "--ent", ent, f.students ? "--eleves" : "--profs",
                                   pronote, "--sortie", "-", "--champs", Utf8Path(dir.Path())},
                                  dir, locale);
      EXPECT_EQ(piped.Code, 0) << piped.Err;
      // Checks also that line ends survive: rows end in "\r\n", and a text-mode stream on Windows
      // would turn them into "\r\r\n".
      EXPECT_TRUE(BytesEqual(window, piped.Out));
    }
  }
}

TEST(CliTest, SummaryIsTheOnlyLineOnStandardError) {
  // The counts are those of the samples read in a code page they are written for.
  if (!ExpectedFolder(*PageOf(ProgramLocales().front())))
    GTEST_SKIP() << "the samples are not meant for " << PageOf(ProgramLocales().front())->Name();
  TempDir dir;
  const std::string ent = Examples + "ENT-Identifiants-0123456.csv";
  struct {
    const char* name;
    std::vector<std::string> args;
    const char* summary;
  } cases[] = {
      {"students_to_file",
       {"eleves", "--ent", ent, "--eleves", Examples + "EXP_ELEVE.txt", "--sortie", "f.csv"},
       "37 élèves écrits dans f.csv : 16 avec un identifiant ENT, 1 avec un compte ENT sans identifiant, 20 sans "
       "compte ENT, 25 identifiants de responsables trouvés."},
      {"students_with_review",
       {"eleves", "--ent", ent, "--eleves", Examples + "EXP_ELEVE.txt", "--sortie", "f.csv", "--rapport", "r.csv"},
       "37 élèves écrits dans f.csv : 16 avec un identifiant ENT, 1 avec un compte ENT sans identifiant, 20 sans "
       "compte ENT dont 17 avec un compte proche, 25 identifiants de responsables trouvés."},
      {"teachers_to_stdout",
       {"profs", "--ent", ent, "--profs", Examples + "EXP_PROFESSEUR.txt", "--sortie", "-"},
       "12 professeurs écrits sur la sortie standard : 5 avec un identifiant ENT, 7 sans compte ENT."},
      {"teachers_with_review",
       {"profs", "--ent", ent, "--profs", Examples + "EXP_PROFESSEUR.txt", "--sortie", "-", "--rapport", "r.csv"},
       "12 professeurs écrits sur la sortie standard : 5 avec un identifiant ENT, 7 sans compte ENT dont 6 avec "
       "un compte proche."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli(c.args, dir);
    EXPECT_EQ(r.Code, 0);
    // Not a terminal: no progress, no escape sequence, just the summary.
    EXPECT_EQ(r.Err, std::string(c.summary) + "\n");
  }
}

// Exit code 1 means that the arguments were accepted but the work failed; wrong arguments give 2
// and have their own tests.
TEST(CliTest, FailuresExitOneWithTheWindowsMessage) {
  TempDir dir;
  const std::string ent = Examples + "ENT-Identifiants-0123456.csv";
  const std::string students = Examples + "EXP_ELEVE.txt";
  // A student export whose date column has another name. (Three columns alone, Nom;Prenom;Naissance,
  // would hold every name of the teacher export, and the message would add that it looks like one.)
  std::string renamed = StudentHeader;
  // 17 is the length of "Date de naissance". Should the header lose that name, find() would return
  // npos and replace() would throw, instead of letting the case run with an unchanged header.
  renamed.replace(renamed.find("Date de naissance"), 17, "Naissance");
  const std::string missingCol = dir.Write("sans_date.txt", renamed + "A;B;C;;;;;;;;;;\r\n");
  const std::string shortLine = dir.Write("courte.txt", std::string(StudentHeader) + "A;B;C;D\r\n");
  const std::string existing = dir.Write("existant.csv", "ne pas perdre\r\n");
  // Just the teachers' file is absent here, which shows that a students' run checks for it as
  // well.
  TempDir noProfs;
  CopyFieldFiles(noProfs);
  fs::remove(noProfs.File("noms_champs_pronote_profs.txt"));
  // Two files are absent, so the expected message also fixes the order of the checks: the ENT
  // file's absence is told first.
  TempDir noEnt;
  CopyFieldFiles(noEnt);
  fs::remove(noEnt.File("noms_champs_ent.txt"));
  fs::remove(noEnt.File("noms_champs_pronote.txt"));

  struct {
    const char* name;
    std::vector<std::string> args;
    // Left empty where the text is not compared in the loop; exactly one line is still required.
    // Two of these cases are checked further after the loop.
    std::string message;  // the first line of standard error
  } cases[] = {
      {"field_file_missing_first_reported",
       {"eleves", "--ent", ent, "--eleves", students, "--sortie", "o.csv", "--champs", Utf8Path(noEnt.Path())},
       "Fichier noms_champs_ent.txt non trouvé, le programme va se terminer."},
      {"teachers_field_file_needed_by_students_too",
       {"eleves", "--ent", ent, "--eleves", students, "--sortie", "o.csv", "--champs", Utf8Path(noProfs.Path())},
       "Fichier noms_champs_pronote_profs.txt non trouvé, le programme va se terminer."},
      {"unreadable_ent", {"eleves", "--ent", dir.File("absent.csv"), "--eleves", students, "--sortie", "o.csv"},
       "Impossible de charger " + dir.File("absent.csv")},
      {"unreadable_export", {"profs", "--ent", ent, "--profs", Utf8Path(dir.Path()), "--sortie", "o.csv"},
       "Impossible de charger " + Utf8Path(dir.Path())},
      // Both read at once, both failing: the ENT's failure is the one told.
      {"both_unreadable_ent_told",
       {"eleves", "--ent", dir.File("absent.csv"), "--eleves", shortLine, "--sortie", "o.csv"},
       "Impossible de charger " + dir.File("absent.csv")},
      {"missing_column", {"eleves", "--ent", ent, "--eleves", missingCol, "--sortie", "o.csv"},
       "Champ DATE DE NAISSANCE non trouvé dans le fichier pronote. Si ce champ a changé de nom, modifiez le "
       "fichier noms_champs_pronote.txt en conséquence. L'application va se terminer."},
      {"short_line", {"eleves", "--ent", ent, "--eleves", shortLine, "--sortie", "o.csv"},
       "Impossible de charger " + shortLine +
           " : à la ligne 2, le champ PRENOM RESPONSABLE 1 manque (la ligne compte 4 champs)."},
      {"output_folder_missing",
       {"eleves", "--ent", ent, "--eleves", students, "--sortie", dir.File("nulle/part.csv")}, ""},
      {"output_is_a_folder", {"eleves", "--ent", ent, "--eleves", students, "--sortie", Utf8Path(dir.Path())}, ""},
      {"report_unwritable",
       {"eleves", "--ent", ent, "--eleves", students, "--sortie", "o.csv", "--rapport", dir.File("nulle/r.csv")}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli(c.args, dir);
    EXPECT_EQ(r.Code, 1);
    const auto lines = Lines(r.Err);
    // An ASSERT, since lines[0] is read next. It leaves the whole test, so the remaining cases are
    // not run after such a failure.
    ASSERT_EQ(lines.size(), 1u) << r.Err;  // the message, and no summary
    if (!c.message.empty()) EXPECT_EQ(lines[0], c.message);
    EXPECT_EQ(r.Out, "");
  }
  // The output failures name the file concerned.
  EXPECT_NE(RunCli({"eleves", "--ent", ent, "--eleves", students, "--sortie", dir.File("nulle/part.csv")}, dir)
                .Err.find(dir.File("nulle/part.csv")),
            std::string::npos);
  // A list that cannot be written says so beside the merged file, which is written.
  fs::remove(dir.File("o.csv"));
  // The report_unwritable case in the loop already left an o.csv. With that one removed, the
  // comparison below proves that this run wrote the merged file although its list failed.
  const Result noReview =
      RunCli({"eleves", "--ent", ent, "--eleves", students, "--sortie", "o.csv", "--rapport", dir.File("nulle/r.csv")}, dir);
  // rfind() with position 0 can match at the very start and nowhere else, so this is a prefix
  // test. Whatever follows the file name in the message is left uncompared.
  EXPECT_EQ(noReview.Err.rfind("La fusion est écrite dans o.csv, mais pas le rapport. Impossible d'écrire le fichier \"" +
                                   dir.File("nulle/r.csv") + "\"",
                               0),
            0u)
      << noReview.Err;
  // The merged file is in the system's code page: compared where the samples have its expected files.
  if (const auto folder = ExpectedFolder(*PageOf(ProgramLocales().front())))
    EXPECT_TRUE(BytesEqual(ReadBytes(*folder + "fusion_eleves_parents_pronote.csv"), ReadBytes(dir.File("o.csv"))));
  // A failed run creates no output and leaves an existing one whole.
  EXPECT_FALSE(fs::exists(dir.File("nulle")));
  const Result failed = RunCli({"eleves", "--ent", dir.File("absent.csv"), "--eleves", students, "--sortie", existing}, dir);
  EXPECT_EQ(failed.Code, 1);
  EXPECT_EQ(ReadBytes(existing), "ne pas perdre\r\n");
}

TEST(CliTest, ResavedOrMisplacedFilesSayWhyTheyDoNotFit) {
  const std::string ent = Examples + "ENT-Identifiants-0123456.csv";
  for (const LocaleRun& l : UnderBothCodePages()) {
    // Built before PageOf() and the runs, so that the code page worked out here and the one the
    // program finds are looked up under the same setting.
    const LocPath env(l.LocPath);
    const auto cp = PageOf(l.Name);
    for (const resaved::Case& c : resaved::Cases()) {
      SCOPED_TRACE(std::string(c.name) + " under " + (l.Name.empty() ? std::string("the system") : l.Name));
      TempDir dir;
      const std::string existing = dir.Write("fusion.csv", "ne pas perdre\r\n");
      const std::string path = resaved::Source(c.file);
      std::vector<std::string> args;
      // The button tells which option receives the bad file. The other input stays a good sample,
      // so the failure can come from that file alone.
      switch (c.button) {
        case resaved::Button::Ent: args = {"eleves", "--ent", path, "--eleves", Examples + "EXP_ELEVE.txt"}; break;
        case resaved::Button::Students: args = {"eleves", "--ent", ent, "--eleves", path}; break;
        case resaved::Button::Teachers: args = {"profs", "--ent", ent, "--profs", path}; break;
      }
      args.insert(args.end(), {"--sortie", existing, "--rapport", dir.File("rapport.csv")});
      const Result r = RunCli(args, dir, l.Name);
      EXPECT_EQ(r.Code, 1);
      // One line: the message, a blank, the sentence naming the cause; in the terminal's code page.
      EXPECT_EQ(r.Err, MessageBytes(c.message + " " + resaved::Hint(c, path), *cp) + "\n");
      EXPECT_EQ(r.Out, "");
      EXPECT_EQ(ReadBytes(existing), "ne pas perdre\r\n");
      // One entry is left, the earlier fusion.csv: the refused run made neither the report nor any
      // leftover temporary file.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    }

    // Saved again by Calc with ";" and no quotes: the merge is the original's, byte for byte.
    SCOPED_TRACE("saved again as is, under " + (l.Name.empty() ? std::string("the system") : l.Name));
    TempDir dir;
    for (const auto& [file, out] : {std::pair{ent, "original.csv"}, std::pair{resaved::Source(resaved::ResavedAsIs), "calc.csv"}}) {
      const Result r = RunCli({"eleves", "--ent", file, "--eleves", Examples + "EXP_ELEVE.txt", "--sortie", out}, dir, l.Name);
      EXPECT_EQ(r.Code, 0) << r.Err;
    }
    EXPECT_TRUE(BytesEqual(ReadBytes(dir.File("original.csv")), ReadBytes(dir.File("calc.csv"))));
    // Two equally wrong merges would pass the comparison above, so under UTF-8 the result is also
    // held against the stored one.
    if (cp->IsUtf8())
      EXPECT_TRUE(BytesEqual(ReadBytes(Examples + "attendu/fusion_eleves_parents_pronote.csv"), ReadBytes(dir.File("calc.csv"))));
  }
}

// Each case must exit with 2, name the program, give its own reason and then show the usage, all
// on standard error.
TEST(CliTest, UsageErrorsExitTwoWithAShortFrenchUsage) {
  TempDir dir;
  struct {
    const char* name;
    // Names such as "a.csv" do not exist in the folder. Getting code 2 and not 1 therefore shows
    // that the arguments are judged before a file is opened.
    std::vector<std::string> args;
    // Searched for anywhere in the output, so a part of the sentence is enough. In
    // option_swallowing_option the word after --rapport is itself an option and is reported, not
    // taken as a file name.
    const char* says;
  } cases[] = {
      {"nothing", {}, "indiquez la commande : eleves ou profs."},
      {"unknown_command", {"parents"}, "commande inconnue : parents"},
      {"missing_ent", {"eleves", "--eleves", "e.txt", "--sortie", "o.csv"}, "l'option --ent FICHIER est obligatoire"},
      {"missing_export", {"profs", "--ent", "a.csv", "--sortie", "o.csv"}, "l'option --profs FICHIER est obligatoire"},
      {"missing_output", {"eleves", "--ent", "a.csv", "--eleves", "e.txt"}, "l'option --sortie FICHIER est obligatoire"},
      {"option_without_value", {"eleves", "--ent", "a.csv", "--eleves", "e.txt", "--sortie"}, "l'option --sortie attend une valeur."},
      {"option_swallowing_option", {"eleves", "--rapport", "--ent", "a.csv", "--eleves", "e.txt", "--sortie", "o"},
       "l'option --rapport attend une valeur, pas « --ent »"},
      {"option_twice", {"eleves", "--ent", "a", "--ent", "b", "--eleves", "e", "--sortie", "o"}, "l'option --ent est donnée plusieurs fois."},
      {"other_commands_option", {"profs", "--ent", "a", "--eleves", "e", "--sortie", "o"}, "argument inattendu : --eleves."},
      {"stray_word", {"eleves", "--ent", "a", "--eleves", "e", "--sortie", "o", "encore"}, "argument inattendu : encore."},
      {"empty_file_name", {"eleves", "--ent", "", "--eleves", "e", "--sortie", "o"}, "l'option --ent attend un nom de fichier."},
      {"empty_report_name", {"eleves", "--ent", "a", "--eleves", "e", "--sortie", "o", "--rapport", ""},
       "l'option --rapport attend un nom de fichier."},
      {"two_commands", {"eleves", "--ent", "a", "--eleves", "e", "--sortie", "o", "profs"}, "une seule commande"},
      {"option_before_command", {"--ent", "a", "eleves", "--eleves", "e", "--sortie", "o"}, "argument inattendu : --ent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli(c.args, dir);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Err.rfind("jumelor-cli : ", 0), 0u) << r.Err;
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Utilisation :\n  jumelor-cli eleves --ent FICHIER --eleves FICHIER --sortie FICHIER"),
              std::string::npos);
    EXPECT_EQ(r.Out, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));  // nothing was read or written
}

// An output that names the other output or one of the inputs, by whatever path, would destroy it:
// refused before anything is read or written.
TEST(CliTest, OutputsThatWouldOverwriteAnotherFileAreRefused) {
  TempDir dir;
  CopyFieldFiles(dir);
  const std::string ent = dir.Write("ent.csv", ReadBytes(Examples + "ENT-Identifiants-0123456.csv"));
  const std::string students = dir.Write("EXP_ELEVE.txt", ReadBytes(Examples + "EXP_ELEVE.txt"));
  const std::string previous = dir.Write("fusion.csv", "la fusion d'hier\r\n");
  fs::create_directory(dir.Path() / "sous");
  const std::string sameByDots = Utf8Path(dir.Path() / "sous" / ".." / "fusion.csv");
  const std::vector<std::string> base = {"eleves", "--ent", "ent.csv", "--eleves", "EXP_ELEVE.txt", "--champs", "."};
  const auto Listing = [](const TempDir& d) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(d.Path())) names.insert(Utf8Path(e.path().filename()));
    return names;
  };
  const std::set<std::string> before = Listing(dir);
  struct {
    const char* name;
    std::vector<std::string> more;
    std::string says;
  } cases[] = {
      {"report_is_the_output", {"--sortie", "fusion.csv", "--rapport", "fusion.csv"},
       "--sortie « fusion.csv » et --rapport « fusion.csv » désignent le même fichier"},
      {"report_is_the_output_by_another_path", {"--sortie", "fusion.csv", "--rapport", sameByDots},
       "désignent le même fichier"},
      {"report_is_the_export", {"--sortie", "fusion.csv", "--rapport", "./EXP_ELEVE.txt"},
       "--rapport « ./EXP_ELEVE.txt » désigne le même fichier que --eleves « EXP_ELEVE.txt »"},
      {"output_is_the_ent_file", {"--sortie", ent}, "--sortie « " + ent + " » désigne le même fichier que --ent"},
      {"output_named_as_the_ent_file", {"--sortie", "ent.csv"}, "--sortie « ent.csv » est aussi --ent : la fusion l'écraserait"},
      {"report_is_a_field_name_file", {"--sortie", "fusion.csv", "--rapport", "noms_champs_pronote.txt"},
       "désigne le même fichier que le fichier de noms de champs"},
      {"both_on_standard_output", {"--sortie", "-", "--rapport", "-"}, "toutes deux sur la sortie standard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = base;
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Result r = RunCli(args, dir);
    EXPECT_EQ(r.Code, 2);
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
    // Nothing written: every file as it was, and no other file.
    EXPECT_EQ(ReadBytes(previous), "la fusion d'hier\r\n");
    EXPECT_EQ(ReadBytes(students), ReadBytes(Examples + "EXP_ELEVE.txt"));
    EXPECT_EQ(ReadBytes(ent), ReadBytes(Examples + "ENT-Identifiants-0123456.csv"));
    EXPECT_EQ(ReadBytes(dir.File("noms_champs_pronote.txt")), ReadBytes(Examples + "noms_champs_pronote.txt"));
    EXPECT_EQ(Listing(dir), before);
  }
}

// "--rapport -" puts the list on standard output, beside a merged file.
TEST(CliTest, ReviewListGoesToStandardOutputWhenAskedFor) {
  TempDir dir;
  CopyFieldFiles(dir);
  const std::vector<std::string> args = {"eleves", "--ent", Examples + "ENT-Identifiants-0123456.csv", "--eleves",
                                         Examples + "EXP_ELEVE.txt", "--champs", ".", "--sortie", "fusion.csv"};
  // The two argument lists differ by the target of --rapport alone, so the list in the file serves
  // as the reference for the one on standard output.
  std::vector<std::string> toFile = args, toOut = args;
  toFile.insert(toFile.end(), {"--rapport", "liste.csv"});
  toOut.insert(toOut.end(), {"--rapport", "-"});
  const Result file = RunCli(toFile, dir);
  ASSERT_EQ(file.Code, 0) << file.Err;
  const std::string merged = ReadBytes(dir.File("fusion.csv"));
  // Removed so that the second run has to write it again; otherwise the comparison below could
  // pass on the first run's file.
  fs::remove(dir.File("fusion.csv"));
  const Result out = RunCli(toOut, dir);
  ASSERT_EQ(out.Code, 0) << out.Err;
  EXPECT_TRUE(BytesEqual(ReadBytes(dir.File("liste.csv")), out.Out));
  EXPECT_TRUE(BytesEqual(merged, ReadBytes(dir.File("fusion.csv"))));
  // "-" has to be taken as standard output and not as the name of a file to create.
  EXPECT_FALSE(fs::exists(dir.File("-")));
}

TEST(CliTest, HelpIsFrenchOnStandardOutput) {
  TempDir dir;
  // The first element spells out its type so that the type of the list can be deduced. The third
  // case has a command without its required options: help comes before that check and exits with
  // 0, not 2.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"eleves", "--help"}}) {
    const Result r = RunCli(args, dir);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Err, "");
    for (const char* part : {"Utilisation :", "--sortie FICHIER", "--champs DOSSIER", "--rapport FICHIER", "Code de retour :",
                             "2  arguments incorrects.", "autres_comptes_ENT", "CASSE_ACCENT", "FRAPPE"})
      EXPECT_NE(r.Out.find(part), std::string::npos) << part;
    // Each system's own facts: how a name starting with "-" is written, where the code page comes from.
    const bool windows = os::PathSeparator() == '\\';
    // A name starting with "-" would be read as an option, so the help shows it behind the current
    // folder: "./-nom" or, on Windows, ".\-nom".
    EXPECT_NE(r.Out.find(std::string("s'écrit .") + os::PathSeparator() + "-nom."), std::string::npos);
    // Compared with the flag and not just searched for, so the text must be present on one system
    // and absent on the other.
    EXPECT_EQ(r.Out.find("LC_ALL") != std::string::npos, !windows);
    EXPECT_EQ(r.Out.find("page de codes ANSI de Windows") != std::string::npos, windows);
  }
}

TEST(CliTest, ReviewListsWhatNeedsChecking) {
  TempDir dir;
  CopyFieldFiles(dir);
  const std::string ent = dir.Write("ent.csv", std::string(EntHeader) +
                                                   "e1;ELEVE;Léa;MARTIN;p1;p2;gone;\r\n"
                                                   "p1;PARENT;Julien;MARTIN;;;;\r\n"
                                                   "p2;PARENT;Marie Claire;DUPONT;;;;\r\n"
                                                   "e2;ELEVE;Léa;Martin;;;;\r\n"
                                                   "e3;Eleve;Léa;martin;;;;\r\n"
                                                   ";ELEVE;Tom;SANSID;;;;\r\n"
                                                   "t1;ENSEIGNANT;Éric;LAMBERT;;;;\r\n");
  const std::string students = dir.Write("eleves.txt", std::string(StudentHeader) +
                                                           "MARTIN;Léa;;MARTIN;Julien;DUPONT;Marie-Claire;;;;;;Luc\r\n"
                                                           "ABSENT;Zoé;;A;B;;;;;;;;\r\n"
                                                           "SANSID;Tom;;;;;;;;;;;\r\n");
  const std::string merged = dir.File("fusion.csv");
  const Result r = RunCli({"eleves", "--ent", ent, "--eleves", students, "--sortie", merged, "--rapport", "rapport.csv"}, dir);
  ASSERT_EQ(r.Code, 0) << r.Err;
  // In the code page of the run, as the merged file.
  EXPECT_TRUE(BytesEqual(
      PageOf(ProgramLocales().front())->FromUtf8(
      "ligne;nom;prenom;motif;responsable;nom_responsable;prenom_responsable;code;compte_ENT;ligne_ENT;nom_ENT;"
      "prenom_ENT;raison;autres_comptes_ENT;certitude;accepter\r\n"
      "2;MARTIN;Léa;plusieurs comptes ENT;;;;;e1;2;MARTIN;Léa;homonymes : le premier dans l'ordre du fichier ENT a "
      "été pris;e2 (ligne 5), e3 (ligne 6);;\r\n"
      "2;MARTIN;Léa;responsable sans identifiant;2;DUPONT;Marie-Claire;SEPARATEUR;p2;4;DUPONT;Marie Claire;espaces, "
      "traits d'union ou apostrophes différents dans le prénom;p2 (ligne 4) : DUPONT Marie Claire, gone (identifiant "
      "absent du fichier ENT);moyenne : prénom et nom proches, compte rattaché à l'élève;\r\n"
      "2;MARTIN;Léa;responsable sans identifiant;5;;Luc;AUCUN;;;;;aucun des comptes rattachés à l'élève n'a un nom "
      "proche, et un rattachement de l'élève nomme un identifiant absent du fichier ENT : à corriger dans l'ENT;p2 "
      "(ligne 4) : DUPONT Marie Claire, gone (identifiant absent du fichier ENT);;\r\n"
      "3;ABSENT;Zoé;sans compte ENT;;;;AUCUN;;;;;aucun compte ENT proche;;;\r\n"
      "4;SANSID;Tom;compte ENT sans identifiant;;;;;;7;SANSID;Tom;le compte trouvé dans l'ENT n'a pas d'identifiant : "
      "complétez-le dans l'ENT, puis refaites la fusion;;;\r\n"),
      ReadBytes(dir.File("rapport.csv"))));

  // The review changes nothing in the merged file.
  const std::string withReview = ReadBytes(merged);
  ASSERT_EQ(RunCli({"eleves", "--ent", ent, "--eleves", students, "--sortie", merged}, dir).Code, 0);
  EXPECT_EQ(ReadBytes(merged), withReview);

  const std::string teachers = dir.Write("profs.txt", "Nom;Prenom\r\nLAMBERT;Éric\r\nROBIN;Claire\r\n");
  ASSERT_EQ(RunCli({"profs", "--ent", ent, "--profs", teachers, "--sortie", "-", "--rapport", "rp.csv"}, dir).Code, 0);
  EXPECT_EQ(ReadBytes(dir.File("rp.csv")),
            "ligne;nom;prenom;motif;code;compte_ENT;ligne_ENT;nom_ENT;prenom_ENT;raison;autres_comptes_ENT;certitude;"
            "accepter\r\n"
            "3;ROBIN;Claire;sans compte ENT;AUCUN;;;;;aucun compte ENT proche;;;\r\n");
}

// The samples' review lists made under a Windows-1252 code page are the expected ones in that code page:
// the same accounts, kinds and reasons whichever of the two code pages the names were read in. Made
// also in pieces of a few rows, several at once, which must join into the same list: each piece starts
// in the middle of the missed rows' near accounts and of the students' links.
TEST(CliTest, SamplesReviewListsAreTheSameUnderWindows1252) {
  const CodePage& cp = Cp1252();
  for (const bool students : {true, false}) {
    SCOPED_TRACE(students ? "students" : "teachers");
    FakePlatform platform;
    platform.exeName = Examples + "jumelor";
    TForm1 form(platform, cp);
    form.FormCreate();
    platform.Answer(Examples + "ENT-Identifiants-0123456.csv");
    form.Button1Click();
    platform.Answer(Examples + (students ? "EXP_ELEVE.txt" : "EXP_PROFESSEUR.txt"));
    if (students) form.Button2Click();
    else form.Button4Click();
    platform.Cancel();  // the save dialog: the list needs only the merge
    if (students) form.Button3Click();
    else form.Button5Click();
    ASSERT_TRUE(platform.messages.empty()) << platform.messages.front().Text;
    const TResultSlots& slots = form.Session.Slots(students ? TMergeKind::Students : TMergeKind::Teachers);

    const std::string expected =
        cp.FromUtf8(ReadBytes(Examples + (students ? "attendu/rapport_eleves.csv" : "attendu/rapport_profs.csv")));
    for (const std::size_t rowsPerPiece : {0, 1, 2, 5}) {
      SCOPED_TRACE("rows per piece " + std::to_string(rowsPerPiece));
      TReviewList list(students ? form.Session.Students.Columns : form.Session.Teachers.Columns,
                       form.Session.Ent.Columns, slots, cp, rowsPerPiece);
      EXPECT_TRUE(BytesEqual(expected, list.Rest()));
    }
  }
}

}  // namespace
}  // namespace jumelor::test
