// Jumelor: the window program on Windows.
#include <windows.h>

#include "app/win32/mainwindow.h"
#include "text/codepage.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  jumelor::Win32Window window(jumelor::SystemCodePage());
  if (!window.Create(instance)) return 1;
  window.Form().FormCreate();
  // A missing field-name file has been reported: end without ever showing the window.
  if (window.Form().Terminated()) return 0;
  return window.Run(show);
}
