#include "app/unit1.h"

#include <string>

#include "app/fieldnames.h"

namespace jumelor {

namespace {

TFileDialog MakeDialog(std::string name, bool save, std::string defaultExt, std::string fileName,
                       std::string filter) {
  TFileDialog d;
  d.Name = std::move(name);
  d.Save = save;
  d.DefaultExt = std::move(defaultExt);
  d.FileName = std::move(fileName);
  d.Filter = std::move(filter);
  d.FilterIndex = 0;
  return d;
}

}  // namespace

TForm1::TForm1(IPlatform& platform, const CodePage& cp)
    : Session(cp),
      OpenDialog1(MakeDialog("OpenDialog1", false, ".txt", "EXP_PROFESSEUR", "Fichier texte|*.txt")),
      OpenDialog2(MakeDialog("OpenDialog2", false, ".csv", "", "Tableur texte|*.csv")),
      OpenDialog3(MakeDialog("OpenDialog3", false, ".txt", "EXP_ELEVE", "Fichier texte|*.txt")),
      SaveDialog1(MakeDialog("SaveDialog1", true, ".csv", "fusion_eleves_parents_pronote", "Tableur texte|*.csv")),
      SaveDialog2(MakeDialog("SaveDialog2", true, ".csv", "fusion_profs_pronote", "Tableur texte|*.csv")),
      platform_(platform) {}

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
  if (!merged.Outcome.Ok()) return Show(merged.Outcome);
  lines = std::move(merged.Lines);
  trace = std::move(merged.Trace);
  // The lines are built whatever the user then chooses; a cancelled dialog writes nothing.
  if (!platform_.Execute(dialog)) return;
  Show(Session.Save(lines, dialog.FileName));
}

}  // namespace jumelor
