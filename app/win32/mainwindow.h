// The Windows window: Win32 controls at their design places (scaled from 96 DPI to the screen's),
// wired to TForm1's handlers, and the desktop services TForm1 asks for: the common file dialogs,
// message boxes, closing, the program's path.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "app/unit1.h"

namespace jumelor {

class CodePage;

class Win32Window : public IPlatform {
public:
  // The window's class name, by which tests and tools find it.
  static constexpr const wchar_t* ClassName = L"JumelorFenetre";

  // `cp` is the code page of all data text.
  explicit Win32Window(const CodePage& cp);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window and its controls, hidden. False when the system refuses.
  bool Create(HINSTANCE instance);
  // Shows the window and runs its messages until it is closed; answers the exit status.
  int Run(int show);

  TForm1& Form() { return form_; }
  HWND Handle() const { return hwnd_; }

  bool Execute(TFileDialog& dialog) override;
  void MessageBox(std::string_view text, std::string_view caption, int flags) override;
  bool Ask(std::string_view text, std::string_view caption) override;
  bool ReviewDialog(TReviewChoices& choices) override;
  void CloseMainWindow() override;
  std::string ExeName() override;

private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // The open dialogs are the common dialog of GetOpenFileName; the save dialogs the item dialog, which
  // takes a check box of its own.
  bool ExecuteOpen(TFileDialog& dialog);
  bool ExecuteSave(TFileDialog& dialog);
  // Places every control at its design values for the window's DPI and gives it the GUI font.
  void Layout();
  // Runs a handler; an error escaping it is shown, and the user chooses to carry on or to end the
  // program.
  void RunHandler(const std::function<void()>& handler);

  TForm1 form_;
  HWND hwnd_ = nullptr;
  HWND buttons_[5] = {};
  HWND status_ = nullptr;
  HWND lastFocus_ = nullptr;  // the button that had the focus when the window was last left
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
  bool destroyed_ = false;
};

}  // namespace jumelor
