#include "app/win32/mainwindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/design.h"
#include "app/reviewchoices.h"
#include "app/win32/reviewdialog.h"
#include "app/win32/screen.h"
#include "os/os.h"
#include "os/win32/win32.h"

namespace jumelor {

namespace {

using os::Narrow;
using os::Wide;

// The design values, at 96 DPI (app/design.h).
constexpr int kLeft = WindowDesign.Left, kTop = WindowDesign.Top;
constexpr int kClientWidth = WindowDesign.ClientWidth, kClientHeight = WindowDesign.ClientHeight;
constexpr int kStatusHeight = WindowDesign.StatusHeight;
// Control identifiers: Button1 is 101, and so on.
constexpr int kFirstButtonId = 101;
constexpr int kStatusId = 200;

// The per-monitor DPI function of Windows 10.
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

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

// "csv" from ".csv".
std::string_view WithoutDot(std::string_view ext) {
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  return ext;
}

// A COM interface pointer that releases what it holds.
template <class T>
class ComPtr {
public:
  ComPtr() = default;
  explicit ComPtr(T* held) : p_(held) {}
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  T** Put() { return &p_; }
  explicit operator bool() const { return p_ != nullptr; }

private:
  T* p_ = nullptr;
};

// A dialog that fails (not one the user cancels) is an error the user must hear of.
void Check(HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  throw std::runtime_error(std::string("la boîte de dialogue des fichiers n'a pas pu s'ouvrir (erreur ") + code + ").");
}

// "Tableur texte|*.csv" as the item dialogs take it: pairs of label and pattern.
struct DialogFilterSpec {
  explicit DialogFilterSpec(std::string_view filter) {
    std::wstring rest = Wide(filter);
    std::vector<std::wstring> parts;
    for (std::size_t bar; (bar = rest.find(L'|')) != std::wstring::npos; rest.erase(0, bar + 1))
      parts.push_back(rest.substr(0, bar));
    parts.push_back(rest);
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) Texts.emplace_back(parts[i], parts[i + 1]);
    for (const auto& [label, pattern] : Texts) Types.push_back({label.c_str(), pattern.c_str()});
  }
  DialogFilterSpec(const DialogFilterSpec&) = delete;
  DialogFilterSpec& operator=(const DialogFilterSpec&) = delete;
  std::vector<std::pair<std::wstring, std::wstring>> Texts;
  std::vector<COMDLG_FILTERSPEC> Types;
};

bool SameText(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

// The extension of a path's last part, with its dot ("" when none).
std::wstring_view ExtensionOf(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring_view leaf = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = leaf.find_last_of(L'.');
  return dot == std::wstring_view::npos || dot == 0 ? std::wstring_view{} : leaf.substr(dot);
}

// The default extension goes only on a name typed without one. Some item dialogs (Wine's) add the
// file type's extension to any other one as well ("EXP_ELEVE.txt.csv", even "fusion.CSV.csv"): that
// addition is taken back.
std::wstring KeepTypedExtension(const std::wstring& chosen, std::wstring_view typed, std::wstring_view defaultExt) {
  if (ExtensionOf(typed).empty() || defaultExt.empty()) return chosen;
  const std::size_t slash = typed.find_last_of(L"\\/");
  const std::wstring typedLeaf(slash == std::wstring_view::npos ? typed : typed.substr(slash + 1));
  const std::wstring added = typedLeaf + L"." + std::wstring(defaultExt);
  if (chosen.size() <= added.size() || !SameText(std::wstring_view(chosen).substr(chosen.size() - added.size()), added))
    return chosen;
  const wchar_t before = chosen[chosen.size() - added.size() - 1];
  if (before != L'\\' && before != L'/') return chosen;
  return chosen.substr(0, chosen.size() - defaultExt.size() - 1);
}

// Keeps the text of the file-name box as the user confirms it; nothing else.
class TypedNameEvents final : public IFileDialogEvents {
public:
  std::wstring Typed;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFileDialogEvents) {
      *out = static_cast<IFileDialogEvents*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override {
    PWSTR name = nullptr;
    if (SUCCEEDED(dialog->GetFileName(&name)) && name != nullptr) {
      Typed = name;
      ::CoTaskMemFree(name);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
    return E_NOTIMPL;
  }

private:
  ~TypedNameEvents() = default;
  LONG refs_ = 1;
};

}  // namespace

Win32Window::Win32Window(const CodePage& cp) : form_(*this, cp) {}

Win32Window::~Win32Window() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  if (font_ != nullptr) ::DeleteObject(font_);
}

bool Win32Window::Create(HINSTANCE instance) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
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

bool Win32Window::Execute(TFileDialog& dialog) { return dialog.Save ? ExecuteSave(dialog) : ExecuteOpen(dialog); }

bool Win32Window::ExecuteOpen(TFileDialog& dialog) {
  // Room for the longest path the system takes.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring initial = Wide(dialog.FileName);
  if (initial.size() < file.size()) std::copy(initial.begin(), initial.end(), file.begin());
  const std::wstring filter = DialogFilter(dialog.Filter);
  const std::wstring defaultExt = Wide(WithoutDot(dialog.DefaultExt));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(dialog.FilterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  // No title and no initial folder of its own. It takes a name that does not exist (the load reports
  // it); the working folder stays where it was.
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&ofn)) {
    // Cancelled (0), or the dialog itself failed, which the user must hear of.
    if (const DWORD failure = ::CommDlgExtendedError(); failure != 0)
      throw std::runtime_error("la boîte de dialogue des fichiers n'a pas pu s'ouvrir (erreur " +
                               std::to_string(failure) + ").");
    return false;
  }
  dialog.FileName = Narrow(file.data());
  return true;
}

bool Win32Window::ExecuteSave(TFileDialog& dialog) {
  ComPtr<IFileSaveDialog> save;
  Check(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(save.Put())));

  // No title and no initial folder of its own; a save replaces without asking; the working folder stays
  // where it was.
  FILEOPENDIALOGOPTIONS options = 0;
  Check(save->GetOptions(&options));
  Check(save->SetOptions((options & ~FOS_OVERWRITEPROMPT) | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM));

  const DialogFilterSpec filter(dialog.Filter);
  if (!filter.Types.empty()) {
    Check(save->SetFileTypes(static_cast<UINT>(filter.Types.size()), filter.Types.data()));
    // 1 is the first type; 0 (none chosen) is the first too.
    const int count = static_cast<int>(filter.Types.size());
    Check(save->SetFileTypeIndex(static_cast<UINT>(std::clamp(dialog.FilterIndex, 1, count))));
  }
  const std::wstring defaultExt = Wide(WithoutDot(dialog.DefaultExt));
  if (!defaultExt.empty()) Check(save->SetDefaultExtension(defaultExt.c_str()));

  // The proposed name; a path (the last one chosen) opens its folder, as the older dialog did.
  const std::wstring initial = Wide(dialog.FileName);
  std::wstring leaf = initial;
  if (const std::size_t slash = initial.find_last_of(L"\\/"); slash != std::wstring::npos && slash > 0) {
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(::SHCreateItemFromParsingName(initial.substr(0, slash).c_str(), nullptr, IID_PPV_ARGS(folder.Put())))) {
      Check(save->SetFolder(folder.Get()));
      leaf = initial.substr(slash + 1);
    }
  }
  if (!leaf.empty()) Check(save->SetFileName(leaf.c_str()));

  // The dialog's own check box, through its customisation interface: the dialog keeps its modern look.
  ComPtr<IFileDialogCustomize> customize;
  constexpr DWORD kBoxId = 1;
  if (!dialog.CheckBox.empty()) {
    Check(save->QueryInterface(IID_PPV_ARGS(customize.Put())));
    Check(customize->AddCheckButton(kBoxId, Wide(dialog.CheckBox).c_str(), dialog.Checked ? TRUE : FALSE));
  }

  // What the user typed, read as it is confirmed.
  auto* events = new TypedNameEvents;
  ComPtr<IFileDialogEvents> eventsRef(events);
  DWORD cookie = 0;
  Check(save->Advise(events, &cookie));
  const HWND owner = hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  const HRESULT shown = save->Show(owner);
  save->Unadvise(cookie);
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return false;
  Check(shown);

  ComPtr<IShellItem> item;
  Check(save->GetResult(item.Put()));
  PWSTR chosen = nullptr;
  Check(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen));
  std::wstring path = chosen;
  ::CoTaskMemFree(chosen);
  path = KeepTypedExtension(path, events->Typed, defaultExt);

  BOOL checked = dialog.Checked ? TRUE : FALSE;
  if (customize) Check(customize->GetCheckButtonState(kBoxId, &checked));
  dialog.FileName = Narrow(path);
  dialog.Checked = checked != FALSE;
  return true;
}

void Win32Window::MessageBox(std::string_view text, std::string_view caption, int flags) {
  // Flags 0: the text as it is, the caption, one OK button, no icon.
  const HWND owner = hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), static_cast<UINT>(flags) | MB_OK);
}

bool Win32Window::Ask(std::string_view text, std::string_view caption) {
  // The system's own Yes and No, in the user's language; No, which keeps the file, is the default.
  const HWND owner = hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  return ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
         IDYES;
}

bool Win32Window::ReviewDialog(TReviewChoices& choices) {
  const HWND owner = hwnd_ != nullptr && ::IsWindowVisible(hwnd_) ? hwnd_ : nullptr;
  return RunReviewDialog(owner, choices);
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
