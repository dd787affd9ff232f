// The review list with and without the ENT's birth dates: homonym lines saying which account the merge
// took and why, near accounts ranked and told by the birth date, and homonyms that nothing tells apart
// said as such.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/merge.h"
#include "merge/merge_tables.h"
#include "merge/near.h"
#include "merge/review.h"
#include "support/testsupport.h"

namespace jumelor::test {
namespace {

class Review : public ::testing::TestWithParam<CodePageParam> {
protected:
  const CodePage& Cp() const { return GetParam().Get(); }

  // The list of the students' merge, lines without their CR LF, in UTF-8.
  std::vector<std::string> List(const TColumnTable& ent) const {
    const TColumnTable students = MakeTable(StudentFields, kStudents, Cp());
    const TResultSlots slots = Written(MatchStudents(students, ent, Cp()));
    TReviewList list(students, ent, slots, Cp());
    const std::string text = Cp().ToUtf8(list.Rest());
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }

  static Rows Ent(bool withBirth) {
    Rows rows = {{"lucas.a", "ELEVE", "Lucas", "PETIT", "", "", "", "", "2012-04-23"},
                 {"lucas.b", "ELEVE", "Lucas", "PETIT", "", "", "", "", "05/01/2011"},
                 {"emma.a", "ELEVE", "Emma", "MARTEN", "", "", "", "", "2010-06-12"},
                 {"emma.b", "ELEVE", "Emma", "MARTEN", "", "", "", "", "3/2/2011 08:00"},
                 {"zoe.a", "ELEVE", "Zoé", "ROY", "", "", "", "", "2012-01-30"},
                 {"zoe.b", "ELEVE", "Zoé", "ROY", "", "", "", "", "30/01/2012"},
                 {"romain.gautier", "ELEVE", "Romain", "GAUTIER", "", "", "", "", "2010-02-17"},
                 {"romain.gauthier", "ELEVE", "Romain", "GAUTHIER", "", "", "", "", "2011-03-01"},
                 // Two Hugo ROUX of two families: the merge takes the first, the other's father is theirs.
                 {"hugo.a", "ELEVE", "Hugo", "ROUX", "paul.roux", "", "", "", ""},
                 {"paul.roux", "PARENT", "Paul", "ROUX", "hugo.a", "", "", "", ""},
                 {"hugo.b", "ELEVE", "Hugo", "ROUX", "", "MARC.ROUX", "", "", ""},
                 {"marc.roux", "PARENT", "Marc", "Roux", "hugo.b", "", "", "", ""}};
    if (!withBirth)
      for (Row& r : rows) r.pop_back();
    return rows;
  }

  inline static const Rows kStudents = {{"PETIT", "Lucas", "05/01/2011"},   // lucas.b is theirs
                                        {"PETIT", "Lucas", "23/04/2012"},   // lucas.a is theirs
                                        {"MARTENS", "Emma", "03/02/2011"},  // missed: emma.b is theirs
                                        {"ROY", "Zoé", "30/01/2012"},       // two accounts of their date
                                        {"PETIT", "Lucas", "31/02/2011"},   // no such date
                                        {"GAUTIER", "Romain", "01/03/2011"},  // matched, but gauthier has the date
                                        {"ROUX", "Hugo", "", "ROUX", "Marc"}};  // hugo.b is theirs
};

TEST_P(Review, BirthDatesNameTheRightAccount) {
  const std::string header =
      "ligne;nom;prenom;motif;responsable;nom_responsable;prenom_responsable;code;compte_ENT;ligne_ENT;nom_ENT;"
      "prenom_ENT;raison;autres_comptes_ENT;certitude;accepter";
  const std::string homonyms = "homonymes : le premier dans l'ordre du fichier ENT a été pris";
  const std::string byDate = "homonymes : le seul qui a la date de naissance de l'élève a été pris";
  const std::string typo = "une lettre de moins dans le nom de l'ENT";
  const std::string twins = "faible : même nom et même prénom, un autre compte est aussi proche";
  const std::vector<std::string> withDates = {
      header,
      "2;PETIT;Lucas;plusieurs comptes ENT;;;;;lucas.b;3;PETIT;Lucas;" + byDate + ";lucas.a (ligne 2);;",
      "3;PETIT;Lucas;plusieurs comptes ENT;;;;;lucas.a;2;PETIT;Lucas;" + byDate + ";lucas.b (ligne 3);;",
      // emma.a, of another birth date, is no proposal.
      "4;MARTENS;Emma;sans compte ENT;;;;FRAPPE;emma.b;5;MARTEN;Emma;" + typo +
          ", même date de naissance;;forte : prénom et nom proches, même date de naissance;",
      // Both have the date: the merge took the first; nothing proposes the other (no guardian to tell).
      "5;ROY;Zoé;plusieurs comptes ENT;;;;;zoe.a;6;ROY;Zoé;" + homonyms +
          ", plusieurs ont la date de naissance de l'élève;zoe.b (ligne 7);;",
      // lucas.b, another row's, is not proposed.
      "6;PETIT;Lucas;plusieurs comptes ENT;;;;;lucas.a;2;PETIT;Lucas;" + homonyms + ";lucas.b (ligne 3);;",
      "7;GAUTIER;Romain;compte ENT d'une autre date de naissance;;;;;romain.gautier;8;GAUTIER;Romain;le compte pris par "
          "la fusion est d'une autre date de naissance (ENT : 2010-02-17, export : 01/03/2011);;;",
      "7;GAUTIER;Romain;compte ENT d'une autre date de naissance;;;;FRAPPE;romain.gauthier;9;GAUTHIER;Romain;une "
          "lettre de plus dans le nom de l'ENT, même date de naissance;;forte : prénom et nom proches, même date de "
          "naissance;",
  };
  // The first Hugo ROUX is another family's: the one linked to the student's father is proposed.
  const std::vector<std::string> roux = {
      "8;ROUX;Hugo;plusieurs comptes ENT;;;;;hugo.a;10;ROUX;Hugo;" + homonyms +
          ", mais ses comptes rattachés sont ceux d'autres responsables que ceux de l'élève;hugo.b (ligne 12);;",
      "8;ROUX;Hugo;plusieurs comptes ENT;;;;HOMONYME;hugo.b;12;ROUX;Hugo;homonyme du compte pris hugo.a (ligne 10);;forte "
          ": même nom et même prénom, rattaché à un responsable de l'élève;",
      "8;ROUX;Hugo;responsable sans identifiant;1;ROUX;Marc;AUCUN;;;;;aucun des comptes rattachés à l'élève n'a un nom "
          "proche;paul.roux (ligne 11) : ROUX Paul;;",
  };
  std::vector<std::string> withDatesAll = withDates;
  withDatesAll.insert(withDatesAll.end(), roux.begin(), roux.end());
  // Without them: the first homonym for each, nothing proposing another but a family; and the homonyms
  // of the first proposal said to be no answer.
  std::vector<std::string> withoutDates = {
      header,
      "2;PETIT;Lucas;plusieurs comptes ENT;;;;;lucas.a;2;PETIT;Lucas;" + homonyms + ";lucas.b (ligne 3);;",
      "3;PETIT;Lucas;plusieurs comptes ENT;;;;;lucas.a;2;PETIT;Lucas;" + homonyms + ";lucas.b (ligne 3);;",
      "4;MARTENS;Emma;sans compte ENT;;;;FRAPPE;emma.a;4;MARTEN;Emma;" + typo +
          ", homonymes : même nom et prénom que le compte emma.b (ligne 5), que ni les noms ni la date de "
          "naissance ne départagent : à vérifier;;faible : prénom et nom proches, un autre compte est aussi proche;",
      "4;MARTENS;Emma;sans compte ENT;;;;FRAPPE;emma.b;5;MARTEN;Emma;" + typo +
          ";;faible : prénom et nom proches, un autre compte est aussi proche;",
      "5;ROY;Zoé;plusieurs comptes ENT;;;;;zoe.a;6;ROY;Zoé;" + homonyms + ";zoe.b (ligne 7);;",
      "6;PETIT;Lucas;plusieurs comptes ENT;;;;;lucas.a;2;PETIT;Lucas;" + homonyms + ";lucas.b (ligne 3);;",
  };
  withoutDates.insert(withoutDates.end(), roux.begin(), roux.end());
  EXPECT_EQ(List(MakeTable(kEntBirthList, Ent(true), Cp())), withDatesAll);
  // An ENT table of eight lists, and one whose ninth is empty (no ninth field name, or no such column).
  EXPECT_EQ(List(MakeTable(EntLists, Ent(false), Cp())), withoutDates);
  EXPECT_EQ(List(MakeTable(kEntBirthList, Ent(false), Cp())), withoutDates);
}

INSTANTIATE_TEST_SUITE_P(CodePages, Review, ::testing::ValuesIn(kCodePages), CpName);

}  // namespace
}  // namespace jumelor::test
