// What a failed header says of its cause: the decision over the file's first bytes, its first lines
// and the configured names of the three inputs, and the sentence the message gains. Every case runs
// under a UTF-8 and a Windows-1252 code page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/hint.h"
#include "load/load.h"
#include "support/testsupport.h"
#include "text/fields.h"

namespace jumelor::test {
namespace {

// The input being loaded, and two others: one whose names all lie among this one's (as the teacher
// export's lie among the ENT file's), one with names of its own.
const TInputDef kSelf{3, 3, " non trouvé dans le fichier essai.", "noms_champs_essai.txt", "ressemble à l'essai",
                       "Charger l'essai", "--essai"};
const TInputDef kSmall{2, 3, " non trouvé dans le petit.", "noms_champs_petit.txt", "ressemble au petit",
                        "Charger le petit", "--petit"};
const TInputDef kLarge{4, 4, " non trouvé dans le grand.", "noms_champs_grand.txt", "ressemble au grand",
                        "Charger le grand", "--grand"};

const std::string kZipStart = std::string("PK\x03\x04\x14\x00\x08\x08\x08\x00", 10) + std::string(16, '\0');
// A zip's first local header naming its first entry `name`, followed by `content`.
std::string ZipStart(const std::string& name, const std::string& content = "") {
  std::string s = kZipStart;
  s += static_cast<char>(name.size());
  s += '\0';
  s += std::string(2, '\0');
  return s + name + content;
}

struct HintCase {
  const char* name;
  std::string fileStart;  // empty: the text itself, as a text file stores it
  std::string text;       // UTF-8
  THintKind kind;
  bool quoted = false;
  std::size_t line = 0;
  const TInputDef* other = nullptr;
};

const std::vector<HintCase>& HintCases() {
  static const std::vector<HintCase> cases = {
      {"nothing_recognised", "", "X;Y;Z\r\n1;2;3\r\n", THintKind::None},
      {"no_line_break_at_all", "", "X;Y;Z", THintKind::None},
      // Most of this input's names are there: a renamed column, whatever else the header holds.
      {"renamed_column_beside_another_inputs_names", "", "ID;PROFILE;NOM;PRÉNOM\n", THintKind::None},
      {"another_inputs_export", "", "NOM;PRÉNOM;NAISSANCE;CLASSE\n", THintKind::OtherInput, false, 0, &kLarge},
      {"the_other_whose_names_lie_among_ours", "", "CIVILITÉ;nom ; Prénom\n", THintKind::OtherInput, false, 0,
       &kSmall},
      {"another_inputs_names_in_part", "", "NOM;NAISSANCE;CLASSE\n", THintKind::None},
      {"commas", "", "ID,PROFIL,NOM\n1,2,3\n", THintKind::Commas},
      {"tabs", "", "ID\tPROFIL\tNOM\n", THintKind::Tabs},
      {"more_tabs_than_commas", "", "ID\tPROFIL, NOM\tNOM\n", THintKind::Tabs},
      {"commas_and_quotes", "", "\"ID\",\"PROFIL\",\"NOM\",,\n", THintKind::Commas, true},
      {"commas_some_quoted", "", "\"ID\",PROFIL,\"NOM\"\n", THintKind::Commas, false},
      {"quotes", "", "\"ID\";\"PROFIL\";\"NOM\";;\"Date\"\n", THintKind::Quoted},
      {"quotes_with_blanks_around", "", " \"ID\" ;\t\"PROFIL\";\"NOM\"\n", THintKind::Quoted},
      {"one_name_quoted", "", "\"ID\";PROFIL;NOM\n", THintKind::None},
      {"a_lone_quote", "", "\";PROFIL;X\n", THintKind::None},
      {"title_line_above", "", "Comptes, 2024;;\n;;\nID;PROFIL;NOM\n1;2;3\n", THintKind::HeaderBelow, false, 3},
      {"blank_lines_above_cr_lf", "", "\r\n\r\nID;PROFIL;NOM\r\n", THintKind::HeaderBelow, false, 3},
      {"title_above_lone_cr", "", "Titre\rId;Profil;Nom", THintKind::HeaderBelow, false, 2},
      {"a_later_line_with_few_names", "", "Titre\nID;X;Y\n", THintKind::None},
      {"a_later_line_with_no_more_names", "", "ID;PROFIL;X\nID;PROFIL;Y\n", THintKind::None},
      {"header_below_the_bound", "", std::string(70000, '\n') + "ID;PROFIL;NOM\n", THintKind::None},
      {"a_title_longer_than_the_bound", "", std::string(70000, 'T') + "\nID;PROFIL;NOM\n", THintKind::None},
      {"control_bytes_are_no_header", "", "\x01\x02,\x03,\x04\n", THintKind::None},
      {"pdf", "%PDF-1.6\n%\xE2\xE3", "anything", THintKind::Pdf},
      {"xls_compound_file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), "", THintKind::Workbook},
      {"ods", ZipStart("mimetype", "application/vnd.oasis.opendocument.spreadsheetPK"), "", THintKind::Workbook},
      {"xlsx_as_calc_writes_it", ZipStart("_rels/.rels"), "", THintKind::Workbook},
      {"xlsx_as_excel_writes_it", ZipStart("[Content_Types].xml"), "", THintKind::Workbook},
      {"odt_text_document", ZipStart("mimetype", "application/vnd.oasis.opendocument.text"), "", THintKind::Archive},
      {"zip_of_the_export", ZipStart("ENT-Identifiants-0123456.csv"), "", THintKind::Archive},
      {"zip_cut_short", "PK\x03\x04", "", THintKind::Archive},
      {"empty_zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), "", THintKind::Archive},
      // The signatures count only at the start.
      {"pdf_further_in", "", " %PDF-1.6;X\n", THintKind::None},
  };
  return cases;
}

class HintTest : public ::testing::TestWithParam<CodePageParam> {
protected:
  HintTest() {
    Names(self, {"Id", " profil ", "Nom"});
    Names(small, {"Nom", "Prénom"});
    Names(large, {"Nom", "Prénom", "Naissance", "Classe"});
  }
  const CodePage& Cp() const { return GetParam().Get(); }
  void Names(TInputState& state, const std::vector<std::string>& names) const {
    state.FieldNames.Clear();
    for (const auto& n : names) state.FieldNames.Add(Cp().FromUtf8(n));
    FoldTrimEntries(state.FieldNames);
  }
  THeaderHint Diagnose(std::string_view fileStart, std::string_view text) const {
    const TInputState* others[] = {&small, &large};
    return DiagnoseHeader(fileStart, text, self, others, Cp());
  }

  TInputState self{kSelf};
  TInputState small{kSmall};
  TInputState large{kLarge};
};

TEST_P(HintTest, CasesGiveTheirHint) {
  for (const HintCase& c : HintCases()) {
    SCOPED_TRACE(c.name);
    const std::string text = Cp().FromUtf8(c.text);
    THeaderHint want;
    want.Kind = c.kind;
    want.Quoted = c.quoted;
    want.Line = c.line;
    want.Other = c.other;
    const THeaderHint got = Diagnose(c.fileStart.empty() ? text : c.fileStart, text);
    EXPECT_EQ(static_cast<int>(got.Kind), static_cast<int>(want.Kind));
    EXPECT_TRUE(got == want) << "quoted " << got.Quoted << ", line " << got.Line << ", other "
                             << (got.Other ? got.Other->Option : "none");
  }
}

// An input whose field-name file is too short cannot be recognised by its names.
TEST_P(HintTest, AnotherInputWithTooFewNamesIsNotNamed) {
  Names(large, {"Nom", "Prénom", "Naissance"});
  EXPECT_EQ(Diagnose("", Cp().FromUtf8("NOM;PRÉNOM;NAISSANCE;CLASSE\n")).Other, &kSmall);
}

// Empty configured names (empty lines of a field-name file) match every blank field: no sign of a
// header below, nor of another input.
TEST_P(HintTest, EmptyNamesAreNoSign) {
  Names(self, {"", "", "Nom"});
  Names(small, {"", ""});
  EXPECT_EQ(Diagnose("", "Titre\n;;\n;;X\n").Kind, THintKind::None);
  EXPECT_EQ(Diagnose("", "Titre\n;;NOM\n").Kind, THintKind::HeaderBelow);
  EXPECT_EQ(Diagnose("", "A;;B;\n").Kind, THintKind::None);
}

// Only a bounded start is read: a header of megabytes without a line break costs no more than 64 KiB.
TEST_P(HintTest, OnlyTheStartOfAHugeHeaderIsRead) {
  std::string header;
  while (header.size() < (std::size_t{4} << 20)) header += "Colonne,";
  EXPECT_EQ(Diagnose("", header).Kind, THintKind::Commas);
  header.replace(header.size() - 100, 1, ";");  // a ";" far beyond the bound is not seen
  EXPECT_EQ(Diagnose("", header).Kind, THintKind::Commas);
}

INSTANTIATE_TEST_SUITE_P(CodePages, HintTest, ::testing::ValuesIn(kCodePages), CpName);

// ---- Through the load: the file's first bytes as stored, its text as decoded ----

class HintLoadTest : public HintTest {
protected:
  TempDir dir;
};

TEST_P(HintLoadTest, AMissingColumnCarriesItsHintAndItsSentence) {
  const TInputState* others[] = {&small, &large};
  struct {
    const char* name;
    std::string bytes;
    THintKind kind;
    const char* sentence;  // after the message and a line break; "{path}" stands for the file's path
  } cases[] = {
      {"archive", ZipStart("export.csv", "Id;Profil;Nom"), THintKind::Archive,
       "Le fichier {path} est une archive compressée (zip), pas un fichier texte : extrayez-en le fichier à "
       "charger."},
      // Its zero bytes make the text UTF-16: only the bytes as stored show the workbook.
      {"workbook_read_as_utf16", ZipStart("_rels/.rels", std::string("\0\x01\0\x02", 4)), THintKind::Workbook,
       "Le fichier {path} est un classeur de tableur (xlsx, ods ou xls), pas un fichier texte : ouvrez-le dans "
       "le tableur et enregistrez-le au format CSV avec le point-virgule comme séparateur."},
      {"utf16_with_a_mark_and_tabs", std::string("\xFF\xFEI\0d\0\t\0P\0\n\0", 12), THintKind::Tabs,
       "Le fichier {path} est séparé par des tabulations : enregistrez-le de nouveau au format CSV avec le "
       "point-virgule comme séparateur."},
      {"nothing_recognised", "Autre;Chose\n", THintKind::None, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("entree.csv", c.bytes);
    self.FileName = path;
    const TLoadResult r = LoadInput(self, Cp(), {}, others);
    ASSERT_EQ(r.Status, TLoadStatus::MissingColumn);
    EXPECT_EQ(static_cast<int>(r.Hint.Kind), static_cast<int>(c.kind));
    const std::string message =
        "Champ ID non trouvé dans le fichier essai. Si ce champ a changé de nom, modifiez le fichier "
        "noms_champs_essai.txt en conséquence. L'application va se terminer.";
    std::string sentence = c.sentence ? c.sentence : "";
    if (const auto at = sentence.find("{path}"); at != std::string::npos) sentence.replace(at, 6, path);
    EXPECT_EQ(LoadMessage(r, self, Cp()), c.sentence ? message + "\n" + sentence : message);
  }
  // A file that loads carries no hint.
  self.FileName = dir.Write("bon.csv", "Id;Profil;Nom\n1;2;3\n");
  const TLoadResult ok = LoadInput(self, Cp(), {}, others);
  EXPECT_EQ(ok.Status, TLoadStatus::Ok);
  EXPECT_TRUE(ok.Hint == THeaderHint{});
}

INSTANTIATE_TEST_SUITE_P(CodePages, HintLoadTest, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
