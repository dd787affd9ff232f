// The real jumelor-cli given back the samples' review list as a person returns it: marked "oui" in a
// spreadsheet and saved again by it (tests/fixtures/tableur/liste_marquee_*, made by LibreOffice Calc
// with the make.sh beside them). The marked lines complete the merge; a mark the files no longer fit
// stops the run naming the list's line, and nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_program.h"
#include "support/system.h"
#include "support/testsupport.h"
#include "text/codepage.h"

namespace jumelor::test {
namespace {

namespace fs = std::filesystem;

const std::string Source = std::string(JUMELOR_SOURCE_DIR) + "/";
const std::string Examples = Source + "examples/";

// The list marked on export lines 9 (eloise.lefevre, the list's line 5) and 20 (clement.bouvir, its
// line 13), saved again by Calc, and the encoding Calc wrote it in (as EncodeText names it).
struct Resaved {
  const char* file;
  const char* encoding;
};
const Resaved kResaved[] = {
    {"liste_marquee_pointvirgules.csv", "UTF-8"},
    {"liste_marquee_virgules_guillemets.csv", "WINDOWS-1252"},
    {"liste_marquee_tabulations.csv", "UTF-8"},
    {"liste_marquee_defaut.csv", "UTF-8"},
    {"liste_marquee_majuscules.csv", "WINDOWS-1252"},  // marked "Oui" and "OUI"
    {"liste_marquee_unicode.txt", "UTF-16LE"},
};

std::string FixturePath(const Resaved& r) { return Source + "tests/fixtures/tableur/" + r.file; }

ProgramRun RunCli(const std::vector<std::string>& args, const TempDir& cwd, const std::string& locale) {
  ProgramOptions o;
  o.Cwd = Utf8Path(cwd.Path());
  if (!locale.empty()) o.Env.push_back("LC_ALL=" + locale);
  return RunProgram(CliProgram(), args, o);
}

// The merge of the ENT file and export given, completed by the list `list`; the merged file and the list
// written as F and R in the run's folder.
std::vector<std::string> MergeArgs(const std::string& ent, const std::string& students, const std::string& list) {
  return {"eleves", "--ent", ent, "--eleves", students, "--champs", Examples,
          "--sortie", "F", "--rapport", "R", "--accepter", list};
}

const std::string kEnt = Examples + "ENT-Identifiants-0123456.csv";
const std::string kStudents = Examples + "EXP_ELEVE.txt";

std::string Locale(const LocaleRun& l) { return l.Name.empty() ? std::string("the system") : l.Name; }

// Whether the code page holds the letters of the marked lines' names: a Windows-1250 system reads the
// Windows-1252 export's È as Č, so no list of the samples fits its rows there.
bool HoldsTheSamplesNames(const CodePage& cp) {
  const std::string names = "LEFÈVRE Éloïse BOUVIER Clément";
  return cp.ToUtf8(cp.FromUtf8(names)) == names;
}

TEST(AcceptResavedList, EachSavedFormCompletesTheMergeAsTheMarkedListDoes) {
  const std::string merged = ReadBytes(Examples + "attendu/deux_acceptees/fusion_eleves_parents_pronote.csv");
  // The list the merge writes, "oui" on the two lines: the one a person marked, before the spreadsheet.
  const std::string marked = Examples + "attendu/deux_acceptees/rapport_eleves.csv";
  const std::string list = ReadBytes(marked);
  for (const LocaleRun& l : UnderBothCodePages()) {
    const LocPath env(l.LocPath);
    const auto cp = CodePage::FromCodeset(LocaleCodeset(l.Name));
    if (!HoldsTheSamplesNames(*cp)) continue;
    TempDir original;
    const ProgramRun first = RunCli(MergeArgs(kEnt, kStudents, marked), original, l.Name);
    ASSERT_EQ(first.Code, 0) << first.Err;
    // The samples have expected files for these code pages: those of UTF-8, converted.
    if (cp->IsUtf8() || cp->Name() == "cp1252") {
      SCOPED_TRACE("the list as written, under " + Locale(l));
      EXPECT_TRUE(BytesEqual(cp->FromUtf8(merged), ReadBytes(original.File("F"))));
      EXPECT_TRUE(BytesEqual(cp->FromUtf8(list), ReadBytes(original.File("R"))));
    }
    for (const Resaved& r : kResaved) {
      SCOPED_TRACE(std::string(r.file) + " under " + Locale(l));
      TempDir dir;
      const ProgramRun run = RunCli(MergeArgs(kEnt, kStudents, FixturePath(r)), dir, l.Name);
      EXPECT_EQ(run.Code, 0) << run.Err;
      EXPECT_EQ(run.Out, "");
      EXPECT_EQ(run.Err, first.Err);  // the summary
      EXPECT_TRUE(BytesEqual(ReadBytes(original.File("F")), ReadBytes(dir.File("F"))));
      EXPECT_TRUE(BytesEqual(ReadBytes(original.File("R")), ReadBytes(dir.File("R"))));
    }
  }
}

// The first proposal of every row accepted, the homonym of the student's family and the teachers' other
// homonym among them: both merges give the expected files of attendu/toutes_acceptees/, the list written
// marked as it was given.
TEST(AcceptResavedList, EveryFirstProposalAcceptedGivesTheExpectedFiles) {
  const std::string folder = Examples + "attendu/toutes_acceptees/";
  for (const LocaleRun& l : UnderBothCodePages()) {
    const LocPath env(l.LocPath);
    const auto cp = CodePage::FromCodeset(LocaleCodeset(l.Name));
    if (!cp->IsUtf8() && cp->Name() != "cp1252") continue;
    for (const bool students : {true, false}) {
      SCOPED_TRACE(std::string(students ? "students" : "teachers") + " under " + Locale(l));
      const std::string list = folder + (students ? "rapport_eleves.csv" : "rapport_profs.csv");
      const std::string merged = folder + (students ? "fusion_eleves_parents_pronote.csv" : "fusion_profs_pronote.csv");
      TempDir dir;
      const ProgramRun run =
          RunCli({students ? "eleves" : "profs", "--ent", kEnt, students ? "--eleves" : "--profs",
                  students ? kStudents : Examples + "EXP_PROFESSEUR.txt", "--champs", Examples, "--sortie", "F",
                  "--rapport", "R", "--accepter", list},
                 dir, l.Name);
      ASSERT_EQ(run.Code, 0) << run.Err;
      EXPECT_TRUE(BytesEqual(cp->FromUtf8(ReadBytes(merged)), ReadBytes(dir.File("F"))));
      EXPECT_TRUE(BytesEqual(cp->FromUtf8(ReadBytes(list)), ReadBytes(dir.File("R"))));
      // The homonym accepted is there, and no account is any row's twice.
      const std::string f = ReadBytes(dir.File("F"));
      EXPECT_NE(f.find(students ? "hugo.roux1;ROUX;Hugo" : "e.lambert1;LAMBERT;"), std::string::npos);
      std::vector<std::string> ids;
      for (std::size_t at = f.find("\r\n") + 2; at < f.size(); at = f.find("\r\n", at) + 2)
        if (const std::string id = f.substr(at, f.find(';', at) - at); !id.empty()) ids.push_back(id);
      std::sort(ids.begin(), ids.end());
      EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    }
  }
}

// The byte offsets of the list's line `line` (1-based), line breaks being `lf` (encoded).
std::pair<std::size_t, std::size_t> LineSpan(const std::string& bytes, std::size_t line, const std::string& lf) {
  std::size_t start = 0;
  for (std::size_t n = 1; n < line; ++n) {
    const std::size_t at = bytes.find(lf, start);
    if (at == std::string::npos) return {std::string::npos, std::string::npos};
    start = at + lf.size();
  }
  std::size_t end = bytes.find(lf, start);
  if (end == std::string::npos) end = bytes.size();
  return {start, end};
}

// `text` with its one occurrence of `from` replaced by `to`; unchanged (and the test failed) otherwise.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(AcceptResavedList, AMarkTheFilesNoLongerFitStopsTheRunAndNothingIsWritten) {
  TempDir inputs;
  // The export of another day: the student of line 9 renamed. The ENT file of another day: the account
  // of line 53 (clement.bouvir, the second mark) has another identifier.
  const std::string renamed = inputs.Write(
      "EXP_ELEVE.txt", ReplaceOnce(ReadBytes(kStudents), "\n" + Win1252("LEFÈVRE;Éloïse;"), "\n" + Win1252("LEFEBVRE;Éloïse;")));
  const std::string otherEnt =
      inputs.Write("ent.csv", ReplaceOnce(ReadBytes(kEnt), ";clement.bouvir;", ";clement.bouvier;"));

  struct Stale {
    const char* name;
    std::string ent, students;
    std::string (*edit)(const std::string& list, const char* encoding);  // the list's bytes changed, or none
    std::string says;  // after "La liste à vérifier « LISTE », " (UTF-8)
  };
  const Stale cases[] = {
      {"names_changed_in_the_export", kEnt, renamed, nullptr,
       "ligne 5 : la ligne 9 de l'export porte maintenant « LEFEBVRE Éloïse », et non « LEFÈVRE Éloïse »."},
      {"export_line_out_of_range", kEnt, kStudents,
       [](const std::string& list, const char* enc) {
         // The marked line's "ligne", 9, made 90: the export has 27 lines.
         std::string out = list;
         const std::size_t start = LineSpan(out, 5, EncodeText("\n", enc)).first;
         const std::string nine = EncodeText("9", enc);
         EXPECT_EQ(out.compare(start, nine.size(), nine), 0);
         return out.insert(start + nine.size(), EncodeText("0", enc));
       },
       "ligne 5 : la ligne 90 de l'export n'existe pas (l'export a 38 lignes)."},
      {"account_gone_from_the_ent_file", otherEnt, kStudents, nullptr,
       "ligne 13 : la ligne 53 du fichier ENT porte maintenant le compte « clement.bouvier », et non "
       "« clement.bouvir »."},
      {"mark_other_than_oui", kEnt, kStudents,
       [](const std::string& list, const char* enc) {
         // The marked line's mark, last on it in whatever letter case, becomes "peut-être".
         std::string out = list;
         const auto [start, end] = LineSpan(out, 5, EncodeText("\n", enc));
         std::size_t mark = std::string::npos;
         for (const char* m : {"oui", "Oui", "OUI"})
           if (const std::size_t at = out.rfind(EncodeText(m, enc), end);
               at != std::string::npos && at >= start && (mark == std::string::npos || at > mark))
             mark = at;
         EXPECT_NE(mark, std::string::npos);
         if (mark != std::string::npos) out.replace(mark, EncodeText("oui", enc).size(), EncodeText("peut-être", enc));
         return out;
       },
       "ligne 5 : la colonne accepter porte « peut-être » ; écrivez oui, ou laissez-la vide."},
  };

  const std::string yesterday = ReadBytes(Examples + "attendu/fusion_eleves_parents_pronote.csv");
  for (const LocaleRun& l : UnderBothCodePages()) {
    const LocPath env(l.LocPath);
    const auto cp = CodePage::FromCodeset(LocaleCodeset(l.Name));
    if (!HoldsTheSamplesNames(*cp)) continue;
    for (const Resaved& r : kResaved) {
      for (const Stale& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + r.file + " under " + Locale(l));
        TempDir lists, out;
        const std::string list =
            c.edit ? lists.Write(r.file, c.edit(ReadBytes(FixturePath(r)), r.encoding)) : FixturePath(r);
        // Yesterday's merged file, which the refused run must leave as it is.
        const std::string before = out.Write("F", yesterday);
        const ProgramRun run = RunCli(MergeArgs(c.ent, c.students, list), out, l.Name);
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Out, "");
        // One line, the message alone, in the run's code page.
        EXPECT_EQ(run.Err, MessageBytes("La liste à vérifier « " + list + " », " + c.says + " Rien n'est écrit.", *cp) + "\n");
        EXPECT_TRUE(BytesEqual(yesterday, ReadBytes(before)));
        EXPECT_FALSE(fs::exists(out.Path() / "R"));
        EXPECT_EQ(std::distance(fs::directory_iterator(out.Path()), fs::directory_iterator()), 1);
      }
    }
  }
}

}  // namespace
}  // namespace jumelor::test
