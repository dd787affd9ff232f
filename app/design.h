// The main window's design values, once: both views (app/qt, app/win32) place and label their controls
// from here, and TForm1 makes its dialogs from here.
#pragma once

#include <string_view>

#include "load/tables.h"

namespace jumelor {

struct TWindowDesign {
  std::string_view Caption;
  int Left, Top;                 // where the window opens
  int ClientWidth, ClientHeight;  // the client area, status bar included
  std::string_view StatusText;   // set once, never changed
  int StatusHeight;              // along the bottom edge, across the whole width
};

inline constexpr TWindowDesign WindowDesign{
    "Jumelor", 125, 199, 430, 507, "Jumelor V3, par l'équipe Jumelor, 2011", 20};

struct TButtonDesign {
  std::string_view Name;  // "Button1": the view names its control after it
  std::string_view Text;
  int Left, Top, Width, Height;
};

// In the handlers' numbering, which is also the Tab order: Button3 lies below Button4 on the screen but
// comes before it. In the window's own order of children the status bar stands between Button3 and
// Button4 (StatusBarAfter).
inline constexpr TButtonDesign ButtonDesigns[5] = {
    {"Button1", EntInput.Button, 11, 13, 381, 80},
    {"Button2", StudentInput.Button, 11, 112, 381, 85},
    {"Button3", "Fusionner élèves et responsables", 11, 328, 381, 71},
    {"Button4", TeacherInput.Button, 11, 212, 380, 93},
    {"Button5", "Fusionner professeurs", 11, 412, 377, 60},
};
inline constexpr int StatusBarAfter = 3;  // buttons created before the status bar

struct TDialogDesign {
  std::string_view Name;  // "OpenDialog1"
  bool Save;
  std::string_view DefaultExt;  // added to a typed name without extension
  std::string_view FileName;    // proposed the first time
  std::string_view Filter;      // "label|pattern"
  int FilterIndex;
  std::string_view CheckBox = {};  // a check box of its own, unchecked at start: "&" marks the access key
};

// The merges' save dialogs offer to write the review list beside the merged file (Alt+L).
inline constexpr std::string_view ReviewListBox = "Enregistrer aussi la &liste à vérifier";

inline constexpr TDialogDesign OpenDialog1Design{"OpenDialog1", false, ".txt", "EXP_PROFESSEUR", "Fichier texte|*.txt", 0};
inline constexpr TDialogDesign OpenDialog2Design{"OpenDialog2", false, ".csv", "", "Tableur texte|*.csv", 0};
inline constexpr TDialogDesign OpenDialog3Design{"OpenDialog3", false, ".txt", "EXP_ELEVE", "Fichier texte|*.txt", 0};
inline constexpr TDialogDesign SaveDialog1Design{"SaveDialog1", true, ".csv", "fusion_eleves_parents_pronote",
                                                 "Tableur texte|*.csv", 0, ReviewListBox};
inline constexpr TDialogDesign SaveDialog2Design{"SaveDialog2", true, ".csv", "fusion_profs_pronote",
                                                 "Tableur texte|*.csv", 0, ReviewListBox};

}  // namespace jumelor
