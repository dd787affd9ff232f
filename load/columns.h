// The columns of the three tables, numbered from 1 as the lists of a TColumnTable, and the first line
// of each merged file: written here once, read by the loads, the merges, the merged lines and the
// review list.
#pragma once

#include <string_view>

namespace jumelor {

// ENT: 8 configured fields, all of them lists: identifier, profile, first name, last name, links 1..4
// (the identifiers of linked accounts); then list 9, the account's birth date, an extra field that only
// the review list reads, when the field-name file's 9th line names it.
inline constexpr int EntFields = 8;
inline constexpr int EntLists = 8;  // the lists the merges read
inline constexpr int EntExtra = 1;
inline constexpr int EntBirth = EntLists + 1;
inline constexpr int EntId = 1, EntProfile = 2, EntFirst = 3, EntLast = 4, EntFirstLink = 5, EntLastLink = 8;
inline constexpr int EntLinks = EntLastLink - EntFirstLink + 1;

// Students: 13 configured fields (last, first, birth date, guardians 1..5's last and first names), then
// the result slots: 14 the student's identifier, 15..19 guardians 1..5's identifiers.
inline constexpr int StudentFields = 13;
inline constexpr int StudentLists = 19;
inline constexpr int Guardians = 5;
inline constexpr int StuLast = 1, StuFirst = 2, StuBirth = 3, StuId = 14;
constexpr int GuardianLast(int n) { return 2 * n + 2; }
constexpr int GuardianFirst(int n) { return 2 * n + 3; }
constexpr int GuardianId(int n) { return StuId + n; }

// Teachers: 2 configured fields (last, first), then the result slot 3, the teacher's identifier.
inline constexpr int TeacherFields = 2;
inline constexpr int TeacherLists = 3;
inline constexpr int TeaLast = 1, TeaFirst = 2, TeaId = 3;

// First line of each merged file.
inline constexpr std::string_view StudentHeader =
    "uid_ELEVE;nom_ELEVE;prenom_ELEVE;date_naissance;"
    "nom_RESP1;prenom_RESP1;CAS_RESP1;nom_RESP2;prenom_RESP2;CAS_RESP2;"
    "nom_RESP3;prenom_RESP3;CAS_RESP3;nom_RESP4;prenom_RESP4;CAS_RESP4;"
    "nom_RESP5;prenom_RESP5;CAS_RESP5";
inline constexpr std::string_view TeacherHeader = "uid_PROF;nom_PROF;prenom_PROF";

}  // namespace jumelor
