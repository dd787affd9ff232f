// A review list read back as a spreadsheet may save it again, and its marked lines checked against the
// tables before any is written into the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/merge.h"
#include "merge/merge_tables.h"
#include "merge/reviewread.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

const std::string kHeader =
    "ligne;nom;prenom;motif;responsable;nom_responsable;prenom_responsable;code;compte_ENT;ligne_ENT;nom_ENT;"
    "prenom_ENT;raison;autres_comptes_ENT;certitude;accepter";

// The same list written by a spreadsheet: every field between quotes, and `separator` between them.
std::string Resaved(const std::string& list, char separator) {
  std::string out;
  bool start = true;
  for (char c : list) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += start ? "\r\n" : "\"\r\n";
      start = true;
      continue;
    }
    if (start) out += '"';
    start = false;
    if (c == ';') out += std::string("\"") + separator + "\"";
    else if (c == '"') out += "\"\"";
    else out += c;
  }
  return out;
}

TEST(ReviewListRead, AListSavedAgainBySpreadsheetsReadsTheSame) {
  const std::string list = kHeader + "\r\n" +
                           "3;ROY;Emma-Rose;sans compte ENT;;;;INCLUS;emma.roy;7;ROY;Emma;un \"prénom\";;probable;oui\r\n"
                           "\r\n"
                           "2;PETIT;Lucas;responsable sans identifiant;1;PETIT;Nicolas;AUCUN;;;;;aucun;;;\r\n";
  const TListRead plain = ReadReviewList(list);
  ASSERT_FALSE(plain.Error) << *plain.Error;
  ASSERT_EQ(plain.Lines.size(), 2u);
  EXPECT_EQ(plain.Lines[0].Line, 2u);
  EXPECT_EQ(plain.Lines[1].Line, 4u);
  EXPECT_EQ(plain.Lines[0].Account, "emma.roy");
  EXPECT_EQ(plain.Lines[0].Reason, "un \"prénom\"");
  EXPECT_EQ(plain.Lines[0].Accept, "oui");
  EXPECT_EQ(plain.Lines[1].Guardian, "1");
  const auto same = [&](const TListRead& r) {
    ASSERT_FALSE(r.Error) << *r.Error;
    ASSERT_EQ(r.Lines.size(), plain.Lines.size());
    for (std::size_t i = 0; i < r.Lines.size(); ++i) {
      EXPECT_EQ(r.Lines[i].Row, plain.Lines[i].Row);
      EXPECT_EQ(r.Lines[i].Account, plain.Lines[i].Account);
      EXPECT_EQ(r.Lines[i].Reason, plain.Lines[i].Reason);
      EXPECT_EQ(r.Lines[i].Accept, plain.Lines[i].Accept);
    }
  };
  for (const char separator : {';', ',', '\t'}) {
    SCOPED_TRACE(std::string("separator ") + separator);
    same(ReadReviewList(Resaved(list, separator)));
  }
  same(ReadReviewList("\xEF\xBB\xBF" + list));
  // Columns in another order, one more, and line ends of one byte.
  std::string moved = "accepter;ligne;nom;prenom;motif;code;compte_ENT;ligne_ENT;raison;en plus\n"
                      "oui;3;ROY;Emma-Rose;sans compte ENT;INCLUS;emma.roy;7;un \"prénom\";x\n";
  const TListRead other = ReadReviewList(moved);
  ASSERT_FALSE(other.Error);
  ASSERT_EQ(other.Lines.size(), 1u);
  EXPECT_EQ(other.Lines[0].AccountLine, "7");
  EXPECT_EQ(other.Lines[0].Accept, "oui");

  // What is no list says so.
  for (const std::string& text : {std::string(), std::string("Identifiant;Profil;Prenom;Nom\r\nu;ELEVE;A;B\r\n")}) {
    const TListRead bad = ReadReviewList(text);
    ASSERT_TRUE(bad.Error.has_value());
    EXPECT_NE(bad.Error->find("pas une liste à vérifier"), std::string::npos);
  }
}

// ENT: lines 2.. ; export rows: line 2 PETIT Lucas (takes lucas.petit), line 3 ROY Emma-Rose (none).
const Rows kEnt = {
    {"lucas.petit", "ELEVE", "Lucas", "PETIT", "stephane.petit"},
    {"emma.roy", "ELEVE", "Emma", "ROY", "sandrine.roy"},
    {"sandrine.roy", "PARENT", "Sandrine", "ROY"},
    {"stephane.petit", "PARENT", "Stéphane", "PETIT"},
};
const Rows kStudents = {{"PETIT", "Lucas", "05/01/2011", "PETIT", "Stefane"}, {"ROY", "Emma-Rose", "30/01/2012", "ROY", "Sandrine"}};

class MarkedList : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
  // Applies `list` (UTF-8, header added) to the samples' answer: the refusal, or the slots' texts.
  std::string Apply(const std::string& list, Rows* slots) const {
    const TColumnTable ent = MakeTable(EntLists, kEnt, Cp()), students = MakeTable(StudentFields, kStudents, Cp());
    TMatch match = MatchStudents(students, ent, Cp());
    const TListRead read = ReadReviewList(Cp().FromUtf8(kHeader + "\r\n" + list));
    EXPECT_FALSE(read.Error);
    const auto refused = AcceptMarked(read.Lines, match, students, ent, Cp());
    *slots = SlotTexts(Written(std::move(match)), ent);
    return refused.value_or("");
  }
};

const std::string kAccount = "3;ROY;Emma-Rose;sans compte ENT;;;;INCLUS;emma.roy;3;ROY;Emma;r;;probable;";
const std::string kGuardian = "2;PETIT;Lucas;responsable sans identifiant;1;PETIT;Stefane;FRAPPE;stephane.petit;5;PETIT;Stéphane;r;;;";

TEST_P(MarkedList, MarkedLinesAreWrittenUnmarkedOnesNot) {
  Rows slots;
  EXPECT_EQ(Apply(kAccount + "\r\n" + kGuardian + "\r\n", &slots), "");
  const Rows before = slots;
  EXPECT_EQ(Apply(kAccount + "OUI\r\n" + kGuardian + " oui \r\n", &slots), "");
  EXPECT_EQ(slots, InCodePage(Rows{{"lucas.petit", "stephane.petit", "", "", "", ""},
                                   {"emma.roy", "sandrine.roy", "", "", "", ""}},
                              Cp()));
  EXPECT_NE(slots, before);
  EXPECT_EQ(Apply(kAccount + "non\r\n", &slots), "");
  EXPECT_EQ(slots, before);
}

TEST_P(MarkedList, AStaleMarkIsRefusedNamingItsLineAndNothingIsWritten) {
  struct Case {
    const char* Name;
    std::string Line;
    std::string Says;
  };
  const Case cases[] = {
      {"names_changed", "3;ROY;Emma;sans compte ENT;;;;INCLUS;emma.roy;3;ROY;Emma;r;;;oui",
       "ligne 3 : la ligne 3 de l'export porte maintenant « ROY Emma-Rose », et non « ROY Emma »."},
      {"row_out_of_range", "9;ROY;Emma-Rose;sans compte ENT;;;;INCLUS;emma.roy;3;ROY;Emma;r;;;oui",
       "la ligne 9 de l'export n'existe pas (l'export a 3 lignes)"},
      {"account_gone", "3;ROY;Emma-Rose;sans compte ENT;;;;INCLUS;emma.roy;4;ROY;Emma;r;;;oui",
       "la ligne 4 du fichier ENT porte maintenant le compte « sandrine.roy », et non « emma.roy »"},
      {"account_line_out", "3;ROY;Emma-Rose;sans compte ENT;;;;INCLUS;emma.roy;40;ROY;Emma;r;;;oui",
       "la ligne 40 du fichier ENT n'existe pas"},
      {"account_taken", "3;ROY;Emma-Rose;sans compte ENT;;;;INCLUS;lucas.petit;2;PETIT;Lucas;r;;;oui",
       "est déjà celui de la ligne 2 de l'export"},
      {"guardian_renamed", "2;PETIT;Lucas;responsable sans identifiant;1;PETIT;Stéphane;FRAPPE;stephane.petit;5;;;r;;;oui",
       "le responsable 1 de la ligne 2 de l'export est maintenant « PETIT Stefane »"},
      {"nothing_proposed", "3;ROY;Emma-Rose;sans compte ENT;;;;AUCUN;;;;;r;;;oui", "elle ne propose aucun compte"},
      {"unclear_mark", kAccount + "peut-être", "la colonne accepter porte « peut-être » ; écrivez oui"},
  };
  Rows before;
  Apply("", &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Rows slots;
    // A good mark before the stale one: nothing of it is written either.
    const std::string refused = Apply(kGuardian + "oui\r\n" + c.Line + "\r\n", &slots);
    EXPECT_NE(refused.find(c.Says), std::string::npos) << refused;
    EXPECT_EQ(slots, before);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, MarkedList, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
