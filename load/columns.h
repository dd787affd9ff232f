// The columns of the three tables, numbered from 1 as the lists of a TColumnTable: written here once,
// read by the loads, the merges, the merged files and the review list.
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

// Students: 13 configured fields: last, first, birth date, guardians 1..5's last and first names. What
// the merge finds for them (the student's identifier, the guardians') is the export's result slots
// (merge/slots.h), not lists of the table.
inline constexpr int StudentFields = 13;
inline constexpr int Guardians = 5;
inline constexpr int StuLast = 1, StuFirst = 2, StuBirth = 3;
constexpr int GuardianLast(int n) { return 2 * n + 2; }
constexpr int GuardianFirst(int n) { return 2 * n + 3; }

// Teachers: 2 configured fields, last and first names.
inline constexpr int TeacherFields = 2;
inline constexpr int TeaLast = 1, TeaFirst = 2;

}  // namespace jumelor
