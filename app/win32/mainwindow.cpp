#include "app/win32/mainwindow.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/design.h"
#include "os/os.h"

namespace jumelor {

namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The design values, at 96 DPI (app/design.h).
constexpr int kLeft = WindowDesign.Left, kTop = WindowDesign.Top;
constexpr int kClientWidth = WindowDesign.ClientWidth, kClientHeight = WindowDesign.ClientHeight;
constexpr int kStatusHeight = WindowDesign.StatusHeight;
// Control identifiers: Button1 is 101, and so on.
constexpr int kFirstButtonId = 101;
constexpr int kStatusId = 200;

// The per-monitor DPI functions of Windows 10, looked up so the program still starts on older systems.
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using MetricsForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

template <class Fn>
Fn User32(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

UINT DpiOf(HWND hwnd) {
  static const auto forWindow = User32<GetDpiForWindowFn>("GetDpiForWindow");
  if (forWindow != nullptr && hwnd != nullptr) return forWindow(hwnd);
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int Scaled(int value, UINT dpi) { return ::MulDiv(value, static_cast<int>(dpi), 96); }

// The outer rectangle of a window of this style at its design place whose client area is the design size,
// at `dpi`.
RECT OuterRect(DWORD style, DWORD exStyle, UINT dpi) {
  RECT r{0, 0, Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi)};
  static const auto adjust = User32<AdjustForDpiFn>("AdjustWindowRectExForDpi");
  if (adjust != nullptr) adjust(&r, style, FALSE, exStyle, dpi);
  else ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // The frame's corner, not the client area's, stands at the design place.
  ::OffsetRect(&r, Scaled(kLeft, dpi) - r.left, Scaled(kTop, dpi) - r.top);
  return r;
}

// The system's message font (what dialogs and message boxes use), at `dpi`.
HFONT GuiFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  static const auto forDpi = User32<MetricsForDpiFn>("SystemParametersInfoForDpi");
  const bool got = forDpi != nullptr ? forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != FALSE
                                     : ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE;
  if (!got) return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

// "Fichier texte|*.txt" as the common dialogs take it: label and pattern, each ended by a zero, and one
// zero more at the end.
std::wstring DialogFilter(std::string_view filter) {
  std::wstring out = Wide(filter);
  for (wchar_t& c : out)
    if (c == L'|') c = L'\0';
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

}  // namespace

Win32Window::Win32Window(const CodePage& cp) : form_(*this, cp) {}

Win32Window::~Win32Window() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  if (font_ != nullptr) ::DeleteObject(font_);
}

bool Win32Window::Create(HINSTANCE instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Win32Window::Procedure;
  wc.hInstance = instance;
  wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = ClassName;
  if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  // An ordinary resizable frame; its size is set once the window knows its screen's DPI.
  constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const std::wstring caption = Wide(WindowDesign.Caption);
  hwnd_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, ClassName, caption.c_str(), style, kLeft, kTop, kClientWidth, kClientHeight,
                            nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return false;

  // Created in the window's own order, which is also the order Tab visits the buttons (the status bar
  // takes no focus).
  for (int i = 0; i < 5; ++i) {
    if (i == StatusBarAfter) {
      status_ = ::CreateWindowExW(0, STATUSCLASSNAMEW, Wide(WindowDesign.StatusText).c_str(),
                                  WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NOMOVEY, 0, 0, 0, 0,
                                  hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), instance, nullptr);
    }
    buttons_[i] = ::CreateWindowExW(0, L"BUTTON", Wide(ButtonDesigns[i].Text).c_str(),
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE, 0, 0, 0, 0, hwnd_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButtonId + i)), instance, nullptr);
  }

  dpi_ = DpiOf(hwnd_);
  const RECT outer = OuterRect(style, WS_EX_CONTROLPARENT, dpi_);
  ::SetWindowPos(hwnd_, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
  return true;
}

void Win32Window::Layout() {
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = GuiFont(dpi_);
  for (int i = 0; i < 5; ++i) {
    const TButtonDesign& d = ButtonDesigns[i];
    ::MoveWindow(buttons_[i], Scaled(d.Left, dpi_), Scaled(d.Top, dpi_), Scaled(d.Width, dpi_), Scaled(d.Height, dpi_),
                 TRUE);
    ::SendMessageW(buttons_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  ::SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  // Along the bottom, across the whole width, whatever the window's size.
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  const int height = Scaled(kStatusHeight, dpi_);
  ::MoveWindow(status_, 0, client.bottom - height, client.right, height, TRUE);
}

int Win32Window::Run(int show) {
  ::ShowWindow(hwnd_, show);
  ::UpdateWindow(hwnd_);
  ::SetFocus(buttons_[0]);
  MSG msg{};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The dialog manager gives the window the keys users expect: Tab and Shift+Tab between the
    // buttons, Space and Enter to press the focused one.
    if (hwnd_ != nullptr && ::IsDialogMessageW(hwnd_, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (HIWORD(wparam) == BN_CLICKED && id >= kFirstButtonId && id < kFirstButtonId + 5) {
        switch (id - kFirstButtonId) {
          case 0: RunHandler([this] { form_.Button1Click(); }); break;
          case 1: RunHandler([this] { form_.Button2Click(); }); break;
          case 2: RunHandler([this] { form_.Button3Click(); }); break;
          case 3: RunHandler([this] { form_.Button4Click(); }); break;
          case 4: RunHandler([this] { form_.Button5Click(); }); break;
        }
        return 0;
      }
      break;
    }
    case DM_GETDEFID: {
      // Enter presses the button that has the focus.
      const HWND focus = ::GetFocus();
      for (int i = 0; i < 5; ++i)
        if (buttons_[i] == focus) return MAKELRESULT(kFirstButtonId + i, DC_HASDEFID);
      return 0;
    }
    case WM_ACTIVATE:
      // The focus goes back to the button that had it, after a dialog or another program.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else {
        ::SetFocus(lastFocus_ != nullptr ? lastFocus_ : buttons_[0]);
      }
      return 0;
    case WM_SIZE:
      if (status_ != nullptr) {
        const int height = Scaled(kStatusHeight, dpi_);
        ::MoveWindow(status_, 0, HIWORD(lparam) - height, LOWORD(lparam), height, TRUE);
      }
      return 0;
    case 0x02E0: {  // WM_DPICHANGED: moved to a screen of another scale
      dpi_ = HIWORD(wparam);
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_CLOSE:
      ::DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      if (!destroyed_) {
        destroyed_ = true;
        form_.FormDestroy();
      }
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default: break;
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

bool Win32Window::Execute(TFileDialog& dialog) {
  // Room for the longest path the system takes.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring initial = Wide(dialog.FileName);
  if (initial.size() < file.size()) std::copy(initial.begin(), initial.end(), file.begin());
  const std::wstring filter = DialogFilter(dialog.Filter);
  std::string_view ext = dialog.DefaultExt;
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  const std::wstring defaultExt = Wide(ext);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(dialog.FilterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  // No title and no initial folder of its own. An open dialog takes a name that does not exist (the load
  // reports it), a save dialog replaces without asking; the working folder stays where it was.
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  const BOOL confirmed = dialog.Save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
  if (!confirmed) {
    // Cancelled (0), or the dialog itself failed, which the user must hear of.
    if (const DWORD failure = ::CommDlgExtendedError(); failure != 0)
      throw std::runtime_error("la boîte de dialogue des fichiers n'a pas pu s'ouvrir (erreur " +
                               std::to_string(failure) + ").");
    return false;
  }
  dialog.FileName = Narrow(file.data());
  return true;
}

void Win32Window::MessageBox(std::string_view text, std::string_view caption, int flags) {
  // Flags 0: the text as it is, the caption, one OK button, no icon.
  const HWND owner = hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), static_cast<UINT>(flags) | MB_OK);
}

void Win32Window::CloseMainWindow() {
  // Posted, so the running handler finishes first; before the window is shown, TForm1 ends the start.
  if (hwnd_ != nullptr && ::IsWindowVisible(hwnd_)) ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

std::string Win32Window::ExeName() { return os::ExecutablePath(); }

void Win32Window::RunHandler(const std::function<void()>& handler) {
  std::wstring error;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    error = Wide(e.what());
  } catch (...) {
    error = L"erreur inconnue";
  }
  // The general error report: the error as it comes, then carry on or end the program.
  constexpr int kCarryOn = 1001, kStop = 1002;
  const TASKDIALOG_BUTTON choices[] = {{kCarryOn, L"Continuer"}, {kStop, L"Fermer le programme"}};
  const std::wstring content = L"Une erreur s'est produite :\n" + error;
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = hwnd_;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  const std::wstring caption = Wide(WindowDesign.Caption);
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszMainInstruction = content.c_str();
  config.pszContent = L"Continuer, ou fermer le programme ?";
  config.cButtons = 2;
  config.pButtons = choices;
  config.nDefaultButton = kCarryOn;
  int chosen = kCarryOn;
  if (FAILED(::TaskDialogIndirect(&config, &chosen, nullptr, nullptr))) {
    // Without version 6 of the common controls: the same question in a plain box.
    const std::wstring text = content + L"\n\nFermer le programme ?";
    chosen = ::MessageBoxW(hwnd_, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) == IDYES ? kStop
                                                                                                              : kCarryOn;
  }
  if (chosen == kStop) CloseMainWindow();
}

}  // namespace jumelor
