#include "app/unit1.h"

#include <string>
#include <vector>

#include "app/design.h"
#include "app/fieldnames.h"
#include "os/os.h"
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
  Session.Teachers.Columns.Clear();
  Session.Teachers.Lines.Clear();
  Session.Students.Columns.Clear();
  Session.Ent.Columns.Clear();
  Session.Students.Lines.Clear();
  Session.Ent.Lines.Clear();
}

void TForm1::Button1Click() { LoadInputFrom(OpenDialog2, Session.Ent); }
void TForm1::Button2Click() { LoadInputFrom(OpenDialog3, Session.Students); }
void TForm1::Button4Click() { LoadInputFrom(OpenDialog1, Session.Teachers); }

void TForm1::LoadInputFrom(TFileDialog& dialog, TInputState& input) {
  // A cancelled dialog keeps the last name, so the same file is read again.
  Show(Session.Load(input, platform_.Execute(dialog) ? dialog.FileName : input.FileName));
}

void TForm1::Button3Click() { MergeAndSave(TMergeKind::Students, SaveDialog1); }
void TForm1::Button5Click() { MergeAndSave(TMergeKind::Teachers, SaveDialog2); }

void TForm1::MergeAndSave(TMergeKind kind, TFileDialog& dialog) {
  // The memory the merge and the writing freed, kept for the steps after them, goes back to the system
  // once the merge is saved or given up.
  struct TGiveBack {
    ~TGiveBack() { os::GiveBackKeptMemory(); }
  } giveBack;
  const TMergeResult merged = Session.Merge(kind);
  if (!merged.Outcome.Ok()) return Show(merged.Outcome);
  // The match is made whatever the user then chooses; a cancelled dialog writes nothing. A file that is
  // no earlier merged file is replaced only once the user said so; otherwise the dialog comes back.
  for (;;) {
    if (!platform_.Execute(dialog)) return;
    const std::optional<std::string> question = Session.ReplaceQuestion(dialog.FileName);
    if (!question || platform_.Ask(*question, QuestionCaption)) break;
  }
  if (!dialog.Checked) return Show(Session.SaveMerged(kind, dialog.FileName));
  // With the review list: its proposals first, in the dialog "Lignes à vérifier", before anything is
  // written; those the person accepts complete the merged file, and the list beside it, as the person saw
  // it, says which.
  std::string review = Session.ReviewText(kind);
  std::vector<TListLine> chosen;
  {
    TReviewChoices choices = Session.Choices(kind, review);
    if (choices.AnyProposal()) {
      if (!platform_.ReviewDialog(choices)) return;
      chosen = choices.Lines();
    }
  }
  if (const TOutcome done = Session.AcceptLines(kind, chosen); !done.Ok()) return Show(done);
  const TOutcome saved = Session.SaveMerged(kind, dialog.FileName);
  if (!saved.Ok()) return Show(saved);
  // Named after the merged file; like the merge, it says nothing when all went well.
  review = MarkAccepted(review, chosen);
  Show(Session.SaveReviewText(review, TSession::ReviewPathFor(dialog.FileName), dialog.FileName,
                              "La fusion est écrite dans " + FileNameForMessage(dialog.FileName, Session.Cp()) +
                                  ", mais pas la liste à vérifier. "));
}

}  // namespace jumelor
