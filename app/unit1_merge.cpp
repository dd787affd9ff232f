// The two merge buttons: check both inputs are loaded, match, build the lines, ask where to save.
#include "app/unit1.h"
#include "merge/merge.h"
#include "text/codepage.h"
#include "text/fileio.h"
#include "text/phases.h"

namespace jumelor {

namespace {

// Writes `lines` where the user says. A failure leaves any earlier file of that name as it was and is
// told in a message naming the file; the slots the merge filled stay filled either way.
void SaveMergedLines(IPlatform& platform, const CodePage& cp, TFileDialog& dialog, const TStringList& lines) {
  if (!platform.Execute(dialog)) return;
  try {
    lines.SaveToFile(dialog.FileName);
  } catch (const EFileError& e) {
    platform.MessageBox(FileErrorMessage(e, cp), "Hélas...", 0);
  }
}

}  // namespace

void TForm1::Button3Click() {
  if (!StudentsLoaded || !EntLoaded) {
    platform_.MessageBox("Fichier ENT ou Pronote non chargé, fusion impossible.", "Hélas", 0);
    return;
  }
  MatchStudents(StudentColumns, EntColumns, cp_, MergeTrace);
  phases::Mark("appariement");
  MergedStudentLines = BuildStudentLines(StudentColumns);
  phases::Mark("lignes fusionnées");
  SaveMergedLines(platform_, cp_, SaveDialog1, MergedStudentLines);
  phases::Mark("écriture");
}

void TForm1::Button5Click() {
  if (!TeachersLoaded || !EntLoaded) {
    platform_.MessageBox("Fichier ENT ou Pronote prof non chargé, fusion impossible.", "Hélas", 0);
    return;
  }
  MatchTeachers(TeacherColumns, EntColumns, MergeTrace);
  phases::Mark("appariement");
  MergedTeacherLines = BuildTeacherLines(TeacherColumns);
  phases::Mark("lignes fusionnées");
  SaveMergedLines(platform_, cp_, SaveDialog2, MergedTeacherLines);
  phases::Mark("écriture");
}

}  // namespace jumelor
