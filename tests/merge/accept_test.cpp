// A person's confirmations written into the merge's answer: a row's account and the guardians its links
// then give, a guardian's account, and every refusal, after which the answer is as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/accept.h"
#include "merge/merge.h"
#include "merge/merge_tables.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

// ENT rows (line = row + 2): identifier, profile, first name, last name, links.
const Rows kEnt = {
    {"lucas.petit", "ELEVE", "Lucas", "PETIT", "stephane.petit"},   // 0
    {"lucas.petit2", "ELEVE", "Lucas", "PETIT", "NICOLAS.PETIT", "aurelie.petit", "absent", "stephane.petit"},  // 1
    {"nicolas.petit", "PARENT", "Nicolas", "PETIT"},                 // 2
    {"aurelie.petit", "PARENT", "Aurélie", "PETIT"},                 // 3
    {"stephane.petit", "PARENT", "Stéphane", "PETIT"},               // 4
    {"emma.roy", "ELEVE", "Emma", "ROY", "sandrine.roy", "s.roy"},   // 5
    {"sandrine.roy", "PARENT", "Sandrine", "ROY"},                   // 6
    {"s.roy", "PARENT", "Sandrine", "ROI"},                          // 7
};
// Export rows: last, first, birth date, guardians.
const Rows kStudents = {
    {"PETIT", "Lucas", "05/01/2011", "PETIT", "Nicolas", "PETIT", "Aurélie"},  // 0: took lucas.petit
    {"ROY", "Emma-Rose", "30/01/2012", "ROY", "Sandrine"},                      // 1: no account
    {"ROY", "Emma", "30/01/2012", "ROI", "Sandrine", "ROY", "Sandrine"},        // 2: emma.roy
};

class Accepting : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }
  TColumnTable Ent() const { return MakeTable(EntLists, kEnt, Cp()); }
  TColumnTable Students() const { return MakeTable(StudentFields, kStudents, Cp()); }
  // The slots' texts of the answer after `accepted`.
  Rows After(const std::vector<TAcceptance>& accepted, std::optional<TRefusedAcceptance>* refused = nullptr) const {
    const TColumnTable ent = Ent(), students = Students();
    TMatch match = MatchStudents(students, ent, Cp());
    const auto r = Accept(match, accepted, students, ent, Cp());
    if (refused != nullptr) *refused = r;
    return SlotTexts(Written(std::move(match)), ent);
  }
};

TEST_P(Accepting, RowsAndGuardiansTakeTheAcceptedAccounts) {
  const Rows before = After({});
  ASSERT_EQ(before, (Rows{{"lucas.petit", "", "", "", "", ""}, {"", "", "", "", "", ""},
                          {"emma.roy", "s.roy", "sandrine.roy", "", "", ""}}));
  struct Case {
    const char* Name;
    std::vector<TAcceptance> Accepted;
    Rows Want;
  };
  const Case cases[] = {
      // The guardians come through the new account's links, a link found in another letter case.
      {"homonym_row_takes_another_account", {{0, 0, 1}},
       {{"lucas.petit2", "nicolas.petit", "aurelie.petit", "", "", ""}, before[1], before[2]}},
      {"row_without_account", {{1, 0, 1}},
       {before[0], {"lucas.petit2", "", "", "", "", ""}, before[2]}},
      // Two rows exchange their accounts: neither holds the other's once both are written.
      {"two_rows_exchange", {{0, 0, 5}, {2, 0, 0}},
       {{"emma.roy", "", "", "", "", ""}, before[1], {"lucas.petit", "", "", "", "", ""}}},
      // A linked account that went to no guardian, recorded under the one the person says.
      {"guardian_takes_a_linked_account", {{0, 1, 4}},
       {{"lucas.petit", "stephane.petit", "", "", "", ""}, before[1], before[2]}},
      // In order: the row's new account first, then a guardian among that account's links.
      {"guardian_of_a_new_account", {{0, 0, 1}, {0, 3, 4}},
       {{"lucas.petit2", "nicolas.petit", "aurelie.petit", "stephane.petit", "", ""}, before[1], before[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<TRefusedAcceptance> refused;
    EXPECT_EQ(After(c.Accepted, &refused), InCodePage(c.Want, Cp()));
    EXPECT_FALSE(refused.has_value()) << refused->Reason;
  }
}

TEST_P(Accepting, RefusalsNameWhatStandsInTheWayAndWriteNothing) {
  struct Case {
    const char* Name;
    std::vector<TAcceptance> Accepted;
    std::size_t Index;
    std::string Says;
  };
  const Case cases[] = {
      {"one_account_for_two_rows", {{1, 0, 1}, {0, 0, 1}}, 1, "lucas.petit2 (ligne 3 du fichier ENT) est accepté aussi pour la ligne 3 de l'export"},
      {"account_another_row_holds", {{1, 0, 5}}, 0, "emma.roy (ligne 7 du fichier ENT) est déjà celui de la ligne 4 de l'export"},
      {"guardian_not_linked", {{2, 1, 2}}, 0, "nicolas.petit (ligne 4 du fichier ENT) n'est pas rattaché au compte de l'élève de la ligne 4"},
      {"guardian_already_another", {{2, 2, 7}}, 0, "s.roy (ligne 9 du fichier ENT) est déjà celui du responsable 1 de la ligne 4"},
      {"row_out_of_the_export", {{0, 0, 1}, {3, 0, 0}}, 1, "la ligne 5 de l'export n'existe pas"},
      {"account_out_of_the_ent", {{1, 0, 8}}, 0, "la ligne 10 du fichier ENT n'existe pas"},
      {"no_such_guardian", {{1, 6, 2}}, 0, "le responsable 6 n'existe pas"},
  };
  const Rows before = After({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<TRefusedAcceptance> refused;
    EXPECT_EQ(After(c.Accepted, &refused), before);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Index, c.Index);
    EXPECT_NE(refused->Reason.find(c.Says), std::string::npos) << refused->Reason;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, Accepting, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
