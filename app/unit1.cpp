#include "app/unit1.h"

#include <span>
#include <string>

#include "app/fieldnames.h"
#include "load/load.h"
#include "text/fileio.h"

namespace jumelor {

namespace {

constexpr std::string_view ErrorCaption = "Hélas...";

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
    : Ent(EntInput),
      Students(StudentInput),
      Teachers(TeacherInput),
      OpenDialog1(MakeDialog("OpenDialog1", false, ".txt", "EXP_PROFESSEUR", "Fichier texte|*.txt")),
      OpenDialog2(MakeDialog("OpenDialog2", false, ".csv", "", "Tableur texte|*.csv")),
      OpenDialog3(MakeDialog("OpenDialog3", false, ".txt", "EXP_ELEVE", "Fichier texte|*.txt")),
      SaveDialog1(MakeDialog("SaveDialog1", true, ".csv", "fusion_eleves_parents_pronote", "Tableur texte|*.csv")),
      SaveDialog2(MakeDialog("SaveDialog2", true, ".csv", "fusion_profs_pronote", "Tableur texte|*.csv")),
      platform_(platform),
      cp_(cp) {}

void TForm1::FormCreate() {
  const std::string folder = ProgramFolder(platform_.ExeName());
  const struct {
    TStringList& list;
    std::string_view file;
  } files[] = {
      {EntFieldNames, EntFieldFile},
      {StudentFieldNames, StudentFieldFile},
      {TeacherFieldNames, TeacherFieldFile},
  };
  for (const auto& f : files) {
    try {
      ReadFieldNameFile(f.list, folder, f.file);
    } catch (const EFileError&) {
      // Every cause of failure reads "non trouvé": the user's remedy is the same.
      platform_.MessageBox("Fichier " + std::string(f.file) + " non trouvé, le programme va se terminer.",
                           ErrorCaption, 0);
      terminated_ = true;
      platform_.CloseMainWindow();
      return;
    }
  }
}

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
  if (platform_.Execute(dialog)) input.FileName = dialog.FileName;
  // The other inputs' names let a missing column say which button the file belongs to.
  const TInputState* others[2];
  std::size_t count = 0;
  for (const TInputState* other : {&Ent, &Students, &Teachers})
    if (other != &input) others[count++] = other;
  const TLoadResult result = LoadInput(input, cp_, {}, std::span<const TInputState* const>(others, count));
  if (result.Status == TLoadStatus::Ok) return;
  platform_.MessageBox(LoadMessage(result, input, cp_), ErrorCaption, 0);
  if (result.EndsProgram()) {
    terminated_ = true;
    platform_.CloseMainWindow();
  }
}

}  // namespace jumelor
