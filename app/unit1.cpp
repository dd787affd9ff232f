/*
 * Runs the main window's buttons: three load an input, two merge inputs and save the result. Loads
 * and merges each go through one shared routine, which the handlers call with their own dialog and
 * state. The work itself is done by Session, and its outcomes end in Show, which speaks only on
 * failure. A merge needs its inputs loaded beforehand, as Session keeps them between clicks.
 */
#include "app/unit1.h"

#include <string>

#include "app/design.h"
#include "app/fieldnames.h"
#include "text/codepage.h"

namespace jumelor {

namespace {

// Checked is not copied from the design, so it starts at TFileDialog's own default.
TFileDialog MakeDialog(const TDialogDesign& design) {
  TFileDialog d;
  d.Name = design.Name;
  d.Save = design.Save;
  d.DefaultExt = design.DefaultExt;
  d.FileName = design.FileName;
  d.Filter = design.Filter;
  d.FilterIndex = design.FilterIndex;
  d.CheckBox = design.CheckBox;
  return d;
}

}  // namespace

TForm1::TForm1(IPlatform& platform, const CodePage& cp)
    : Session(cp),
      OpenDialog1(MakeDialog(OpenDialog1Design)),
      OpenDialog2(MakeDialog(OpenDialog2Design)),
      OpenDialog3(MakeDialog(OpenDialog3Design)),
      SaveDialog1(MakeDialog(SaveDialog1Design)),
      SaveDialog2(MakeDialog(SaveDialog2Design)),
      platform_(platform) {}

// The message comes before the close request, so the user learns why the program ends. Nothing
// here sets terminated_ back to false.
void TForm1::Show(const TOutcome& outcome) {
  if (outcome.Ok()) return;
  platform_.MessageBox(outcome.Message, outcome.Caption, 0);
  if (outcome.EndsProgram()) {
    terminated_ = true;
    platform_.CloseMainWindow();
  }
}

void TForm1::FormCreate() { Show(Session.ReadFieldNames(ProgramFolder(platform_.ExeName()))); }

void TForm1::FormDestroy() {
  Teachers.Columns.Clear();
  Teachers.Lines.Clear();
  Students.Columns.Clear();
  Ent.Columns.Clear();
  Students.Lines.Clear();
  Ent.Lines.Clear();
}

// Button and dialog numbers do not match: Button1 uses OpenDialog2, Button2 OpenDialog3 and
// Button4 OpenDialog1.
void TForm1::Button1Click() { LoadInputFrom(OpenDialog2, Ent); }
void TForm1::Button2Click() { LoadInputFrom(OpenDialog3, Students); }
void TForm1::Button4Click() { LoadInputFrom(OpenDialog1, Teachers); }

void TForm1::LoadInputFrom(TFileDialog& dialog, TInputState& input) {
  // A cancelled dialog keeps the last name, so the same file is read again.
  Show(Session.Load(input, platform_.Execute(dialog) ? dialog.FileName : input.FileName));
}

void TForm1::Button3Click() { MergeAndSave(TMergeKind::Students, SaveDialog1, MergedStudentLines, StudentTrace); }
void TForm1::Button5Click() { MergeAndSave(TMergeKind::Teachers, SaveDialog2, MergedTeacherLines, TeacherTrace); }

void TForm1::MergeAndSave(TMergeKind kind, TFileDialog& dialog, TStringList& lines, TMatchTrace& trace) {
  TMergeResult merged = Session.Merge(kind, true);
  // Returning before the moves below keeps the lines and trace of the last successful merge.
  if (!merged.Outcome.Ok()) return Show(merged.Outcome);
  lines = std::move(merged.Lines);
  trace = std::move(merged.Trace);
  // The lines are built whatever the user then chooses; a cancelled dialog writes nothing.
  if (!platform_.Execute(dialog)) return;
  const TOutcome saved = Session.Save(lines, dialog.FileName);
  // A successful save with the box unticked also leaves here, silently, since Show ignores a good
  // outcome.
  if (!saved.Ok() || !dialog.Checked) return Show(saved);
  // The review list beside the merged file, named after it; like the merge, it says nothing when all
  // went well.
  const std::string path = TSession::ReviewPathFor(dialog.FileName);
  const std::unique_ptr<TReviewList> review = Session.Review(kind, trace);
  Show(Session.SaveReview(*review, path, dialog.FileName,
                          "La fusion est écrite dans " + FileNameForMessage(dialog.FileName, Session.Cp()) +
                              ", mais pas la liste à vérifier. "));
}

}  // namespace jumelor
