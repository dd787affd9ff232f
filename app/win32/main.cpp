// Jumelor: the window program on Windows.
#include <objbase.h>
#include <windows.h>

#include "app/win32/mainwindow.h"
#include "text/codepage.h"

namespace {

// The save dialogs are COM objects, run on the window's thread: a single-threaded apartment for the
// whole run.
class ComApartment {
public:
  ComApartment() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (ok_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

private:
  bool ok_;
};

int RunWindow(HINSTANCE instance, int show) {
  jumelor::Win32Window window(jumelor::SystemCodePage());
  if (!window.Create(instance)) return 1;
  window.Form().FormCreate();
  // A missing field-name file has been reported: end without ever showing the window.
  if (window.Form().Terminated()) return 0;
  return window.Run(show);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The window goes before the apartment ends.
  const ComApartment com;
  return RunWindow(instance, show);
}
