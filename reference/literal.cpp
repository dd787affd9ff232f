/*
 * Copies identifiers from the ENT table into the student and teacher tables, pairing rows by
 * profile, first name and last name under FoldedEqual. Both functions scan the entries in order
 * for each row, take the first that fits and return how many rows matched. Students also get their
 * guardians' identifiers, through the link columns of the entry found.
 */
#include "reference/literal.h"

#include <string_view>

#include "load/columns.h"
#include "merge/merge.h"
#include "text/codepage.h"
#include "text/fields.h"

namespace jumelor {

std::size_t MatchStudentsLiteral(TColumnTable& students, const TColumnTable& ent, const CodePage& cp) {
  const std::size_t rows = CheckedRows(students, StudentLists, "élèves");
  const std::size_t entRows = CheckedRows(ent, EntLists, "ENT");
  std::size_t matched = 0;
  for (std::size_t s = 0; s < rows; ++s) {
    for (std::size_t e = 0; e < entRows; ++e) {
      if (!FoldedEqual(ent[EntProfile].Get(e), StudentProfile) ||
          !FoldedEqual(ent[EntFirst].Get(e), students[StuFirst].Get(s)) ||
          !FoldedEqual(ent[EntLast].Get(e), students[StuLast].Get(s)))
        continue;
      ++matched;
      students[StuId].PutFrom(s, ent[EntId], e);
      for (int k = EntFirstLink; k <= EntLastLink; ++k) {
        const std::string_view link = ent[k].Get(e);
        if (link.empty()) continue;
        // A link holds the identifier of another entry; a negative result means none was found,
        // and the link is passed over.
        const int found = ent[EntId].IndexOf(link, cp);
        if (found < 0) continue;
        const auto g = static_cast<std::size_t>(found);
        for (int n = 1; n <= Guardians; ++n) {
          if (FoldedEqual(ent[EntLast].Get(g), students[GuardianLast(n)].Get(s)) &&
              FoldedEqual(ent[EntFirst].Get(g), students[GuardianFirst(n)].Get(s))) {
            students[GuardianId(n)].PutFrom(s, ent[EntId], g);
            // Leaves only the slot loop: one link fills at most one guardian slot, and the next
            // link is still tried.
            break;
          }
        }
      }
      // Ends the scan, so a student counts once even when several entries fit.
      break;
    }
  }
  return matched;
}

std::size_t MatchTeachersLiteral(TColumnTable& teachers, const TColumnTable& ent) {
  const std::size_t rows = CheckedRows(teachers, TeacherLists, "professeurs");
  const std::size_t entRows = CheckedRows(ent, EntLists, "ENT");
  std::size_t matched = 0;
  for (std::size_t t = 0; t < rows; ++t) {
    for (std::size_t e = 0; e < entRows; ++e) {
      if (FoldedEqual(ent[EntProfile].Get(e), TeacherProfile) &&
          FoldedEqual(ent[EntFirst].Get(e), teachers[TeaFirst].Get(t)) &&
          FoldedEqual(ent[EntLast].Get(e), teachers[TeaLast].Get(t))) {
        ++matched;
        teachers[TeaId].PutFrom(t, ent[EntId], e);
        // As for students, later entries of the same name are not looked at.
        break;
      }
    }
  }
  return matched;
}

}  // namespace jumelor
