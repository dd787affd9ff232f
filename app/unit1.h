// The main window's logic: the working state and the handlers of its buttons. No Qt here; the window
// class wires its buttons to these handlers and implements IPlatform. Each handler runs its dialog,
// calls one operation of the session (app/session.h) and shows the message it answers.
#pragma once

#include <string>

#include "app/platform.h"
#include "app/session.h"

namespace jumelor {

class CodePage;

class TForm1 {
public:
  TForm1(IPlatform& platform, const CodePage& cp);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Reads the three field-name files beside the program. On failure: its message, then the platform
  // is asked to close, and Terminated() answers true.
  void FormCreate();
  void FormDestroy();
  void Button1Click();  // load the ENT identifiers file
  void Button2Click();  // load the student export
  void Button3Click();  // merge students and guardians
  void Button4Click();  // load the teacher export
  void Button5Click();  // merge teachers

  // True once the program has been asked to end: a field-name file could not be read at start-up, or a
  // load met a configuration fault (a missing column, too few field names).
  bool Terminated() const { return terminated_; }

  // Working state, per input, held by the session whose operations the handlers call.
  TSession Session;

  // Dialogs with their design values.
  TFileDialog OpenDialog1;  // teacher export
  TFileDialog OpenDialog2;  // ENT identifiers file
  TFileDialog OpenDialog3;  // student export
  TFileDialog SaveDialog1;  // merged students and guardians
  TFileDialog SaveDialog2;  // merged teachers

private:
  void LoadInputFrom(TFileDialog& dialog, TInputState& input);
  void MergeAndSave(TMergeKind kind, TFileDialog& dialog);
  // Shows a failed operation's message; one that ends the program asks the window to close.
  void Show(const TOutcome& outcome);
  IPlatform& platform_;
  bool terminated_ = false;
};

}  // namespace jumelor
