// What the window logic needs of the desktop: dialogs, message boxes, closing, the program's own path.
// The Qt window provides it; tests provide a scripted fake.
#pragma once

#include <string>
#include <string_view>

namespace jumelor {

// An open or save dialog's design values; FileName holds the last confirmed path.
struct TFileDialog {
  std::string Name;        // "OpenDialog1", ...: the window names its dialog after it
  bool Save = false;
  std::string DefaultExt;  // ".txt", added to a typed name without extension
  std::string FileName;    // initial name, then the chosen path
  std::string Filter;      // "Fichier texte|*.txt"
  int FilterIndex = 0;
  // A check box of the dialog's own, when CheckBox is not empty: its label, "&" before the access
  // key's letter. Shown checked as Checked says; a confirmation stores its state back there.
  std::string CheckBox;
  bool Checked = false;
};

class TReviewChoices;

class IPlatform {
public:
  virtual ~IPlatform() = default;
  // Runs the dialog modally. On confirmation stores the chosen path in dialog.FileName (and the check
  // box's state in dialog.Checked) and answers true; on cancel answers false and leaves the dialog as
  // it was.
  virtual bool Execute(TFileDialog& dialog) = 0;
  // A modal box with `text` and `caption` (UTF-8, shown as plain text), one OK button, no icon.
  virtual void MessageBox(std::string_view text, std::string_view caption, int flags) = 0;
  // A modal question with `text` and `caption` (UTF-8, plain text) and two buttons, "Oui" and "Non", "Non"
  // being the default (Enter and Escape give it). True for "Oui".
  virtual bool Ask(std::string_view text, std::string_view caption) = 0;
  // The modal dialog "Lignes à vérifier" over `choices`: the person's boxes go to choices.Toggle, the
  // button for the same birth dates to choices.AcceptSameBirth. True for "Enregistrer", false for
  // "Annuler" (or the dialog closed).
  virtual bool ReviewDialog(TReviewChoices& choices) = 0;
  // Ends the program once the running handler returns (before the window is shown: at once).
  virtual void CloseMainWindow() = 0;
  // Full path of the program's own file.
  virtual std::string ExeName() = 0;
};

}  // namespace jumelor
