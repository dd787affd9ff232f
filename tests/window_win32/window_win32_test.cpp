// The real jumelor.exe, started as a user starts it from a folder named with accents and spaces, and
// driven from outside through its live windows: controls read back, keys pressed, the common file
// dialogs filled in and confirmed, message boxes read and closed. Dialogs are found by class and
// process (no window manager draws title bars here), as a screen reader would find them.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/system_win32.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using jumelor::test::Narrow;
using jumelor::test::Wide;

fs::path FromUtf8(std::string_view utf8) { return fs::path(Wide(utf8)); }

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const fs::path Examples = FromUtf8(JUMELOR_SOURCE_DIR) / L"examples";

// Where jumelor.exe and its field-name files come from: the build's program and the samples' files, or,
// when JUMELOR_RELEASE names the folder a release zip was unpacked into, that folder's own.
struct Origin {
  fs::path Exe;
  fs::path FieldFiles;
};
Origin ProgramOrigin() {
  const DWORD n = GetEnvironmentVariableW(L"JUMELOR_RELEASE", nullptr, 0);
  if (n == 0) return {FromUtf8(JUMELOR_WINDOW_EXE), Examples};
  std::wstring release(n, L'\0');
  release.resize(GetEnvironmentVariableW(L"JUMELOR_RELEASE", release.data(), n));
  return {fs::path(release) / L"jumelor.exe", fs::path(release)};
}

// Another process's window text, without waiting forever on a busy window.
std::string Text(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "(sans réponse)";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &got);
  text.resize(got);
  return Narrow(text);
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A child's place in its parent's client area.
RECT PlaceIn(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// Waits until `found` answers a window, for at most `limit`.
HWND WaitFor(const std::function<HWND()>& found, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (HWND h = found()) return h;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// The program as a user starts it: its own copy in a folder named with accents and spaces, the samples'
// field-name files beside it (unless a test leaves them out), started from another working folder.
class Program {
public:
  explicit Program(bool fieldFiles = true) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = fs::path(temp) / (L"Jumelor é œ " + std::to_wstring(GetCurrentProcessId()) + L" " +
                                std::to_wstring(GetTickCount64()));
    fs::create_directories(folder_ / L"Mes données");
    const Origin origin = ProgramOrigin();
    fs::copy_file(origin.Exe, folder_ / L"jumelor.exe");
    if (fieldFiles)
      for (const wchar_t* f : {L"noms_champs_ent.txt", L"noms_champs_pronote.txt", L"noms_champs_pronote_profs.txt"})
        fs::copy_file(origin.FieldFiles / f, folder_ / f);
    for (const wchar_t* f : {L"ENT-Identifiants-0123456.csv", L"EXP_ELEVE.txt", L"EXP_PROFESSEUR.txt"})
      fs::copy_file(Examples / f, Data() / f);

    std::wstring command = L"\"" + (folder_ / L"jumelor.exe").wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    const std::wstring cwd = fs::path(temp).wstring();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi_))
      ADD_FAILURE() << "jumelor.exe does not start: " << GetLastError();
  }
  ~Program() {
    if (pi_.hProcess != nullptr) {
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(pi_.hProcess, 9);
        WaitForSingleObject(pi_.hProcess, 10000);
      }
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path Data() const { return folder_ / L"Mes données"; }
  DWORD Pid() const { return pi_.dwProcessId; }

  // A visible top-level window of this program of class `cls` (and title `title`, unless empty).
  HWND Top(const wchar_t* cls, std::string_view title = {}) const {
    struct Search {
      DWORD pid;
      const wchar_t* cls;
      std::string_view title;
      HWND found;
    } s{Pid(), cls, title, nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) {
          auto* s = reinterpret_cast<Search*>(p);
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          if (pid == s->pid && IsWindowVisible(h) && ClassOf(h) == s->cls && (s->title.empty() || Text(h) == s->title)) {
            s->found = h;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
  }

  HWND Main() const { return WaitFor([&] { return Top(L"JumelorFenetre"); }); }
  // A dialog box of the program: a common file dialog or a message box.
  HWND Dialog() const { return WaitFor([&] { return Top(L"#32770"); }); }

  // Whether the program has ended within `limit`, and its exit status.
  bool Ended(std::chrono::milliseconds limit, DWORD* status = nullptr) const {
    if (WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return false;
    if (status != nullptr) GetExitCodeProcess(pi_.hProcess, status);
    return true;
  }

  // The program's window thread has handled every message sent before this.
  void Settle() const {
    DWORD_PTR ignored = 0;
    if (HWND main = Top(L"JumelorFenetre")) SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
  }

  DWORD Thread() const { return pi_.dwThreadId; }
  HANDLE Process() const { return pi_.hProcess; }

private:
  fs::path folder_;
  PROCESS_INFORMATION pi_{};
};

HWND Button(HWND main, int n) { return GetDlgItem(main, 100 + n); }

// Presses a button as a click does, without waiting for what it starts (a modal dialog).
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// A message box's text, read from its static control that holds text.
std::string MessageText(HWND box) {
  for (HWND child : Children(box))
    if (ClassOf(child) == L"Static" && !Text(child).empty()) return Text(child);
  return {};
}

// Answers the message box the program shows next: its caption and text; closes it with OK.
std::pair<std::string, std::string> ReadAndClose(const Program& p) {
  HWND box = p.Dialog();
  if (box == nullptr) return {"(aucune boîte)", ""};
  const std::pair<std::string, std::string> said{Text(box), MessageText(box)};
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  WaitFor([&] { return IsWindow(box) ? nullptr : HWND(1); });
  return said;
}

// Fills in the file name of the common dialog the program shows next and confirms it. Answers false when
// no file dialog came.
bool ChooseFile(const Program& p, const std::wstring& name) {
  HWND dialog = p.Dialog();
  if (dialog == nullptr) return false;
  // The file name box: cmb13 (a ComboBoxEx32) of the common dialogs and the edit field inside it, or
  // edt1 (an Edit) of Wine's item dialog, which the save dialogs are.
  HWND box = GetDlgItem(dialog, 0x47C);
  if (box == nullptr) box = WaitFor([&] { return GetDlgItem(dialog, 0x480); }, 5s);
  if (box == nullptr) return false;
  HWND edit = nullptr;
  for (HWND child : Children(box))
    if (ClassOf(child) == L"Edit") edit = child;
  SendMessageW(edit != nullptr ? edit : box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  return WaitFor([&] { return IsWindow(dialog) ? nullptr : HWND(1); }) != nullptr;
}

// The focused control of the program's window thread.
HWND Focus(const Program& p) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(p.Thread(), &info);
  return info.hwndFocus;
}

// Presses a key as the keyboard does, into the window in front (the program's, made so first).
void Key(HWND main, WORD vk, bool shift = false) {
  SetForegroundWindow(main);
  std::vector<INPUT> keys;
  const auto add = [&](WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    keys.push_back(in);
  };
  if (shift) add(VK_SHIFT, false);
  add(vk, false);
  add(vk, true);
  if (shift) add(VK_SHIFT, true);
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

TEST(Win32Window, ShowsItsDesignValues) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr) << "no window";
  EXPECT_EQ(Text(main), "Jumelor");
  RECT frame{}, client{};
  GetWindowRect(main, &frame);
  GetClientRect(main, &client);
  EXPECT_EQ(frame.left, 125);
  EXPECT_EQ(frame.top, 199);
  EXPECT_EQ(Describe(client), "0,0 430x507");

  struct {
    int n;
    const char* text;
    const char* place;
  } buttons[] = {
      {1, "Charger le fichier des identifiants ENT: ENT-Identifiants-xxxxxxx.csv", "11,13 381x80"},
      {2, "Charger le fichier EXP_ELEVE.txt issu de Pronote", "11,112 381x85"},
      {3, "Fusionner élèves et responsables", "11,328 381x71"},
      {4, "Charger le fichier EXP_PROFESSEUR.txt issu de Pronote", "11,212 380x93"},
      {5, "Fusionner professeurs", "11,412 377x60"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.n);
    HWND h = Button(main, b.n);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ClassOf(h), L"Button");
    EXPECT_EQ(Text(h), b.text);
    EXPECT_EQ(Describe(PlaceIn(main, h)), b.place);
    EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP);
  }
  HWND status = GetDlgItem(main, 200);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(ClassOf(status), L"msctls_statusbar32");
  EXPECT_EQ(Text(status), "Jumelor V3, par l'équipe Jumelor, 2011");
  EXPECT_EQ(Describe(PlaceIn(main, status)), "0,487 430x20");
  EXPECT_FALSE(GetWindowLongW(status, GWL_STYLE) & WS_TABSTOP);

  // The window's own order of its children: Button1, Button2, Button3, the status bar, Button4, Button5.
  std::vector<int> order;
  for (HWND h = GetWindow(Button(main, 1), GW_HWNDFIRST); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
    order.push_back(GetDlgCtrlID(h));
  EXPECT_EQ(order, (std::vector<int>{101, 102, 103, 200, 104, 105}));

  // Resized larger, the buttons keep their place and the status bar stays along the bottom.
  SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 100,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  p.Settle();
  EXPECT_EQ(Describe(PlaceIn(main, Button(main, 5))), "11,412 377x60");
  EXPECT_EQ(Describe(PlaceIn(main, status)), "0,587 630x20");
}

// Posted keys are handled in turn by the program's thread: waits until the focus has left `from`.
HWND FocusAfter(const Program& p, HWND from) {
  return WaitFor([&]() -> HWND {
    const HWND now = Focus(p);
    return now != from ? now : nullptr;
  });
}

// The screen's scale as the user sets it (LogPixels), for the programs started meanwhile.
class ScreenScale {
public:
  explicit ScreenScale(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                    nullptr);
    DWORD size = sizeof before_;
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&before_), &size) ==
           ERROR_SUCCESS;
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~ScreenScale() {
    if (had_) RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before_), sizeof before_);
    else RegDeleteValueW(key_, L"LogPixels");
    RegCloseKey(key_);
  }

private:
  HKEY key_ = nullptr;
  DWORD before_ = 96;
  bool had_ = false;
};

// At 150 %, every design value is half as large again: the window is drawn at the screen's scale,
// sharp, instead of being stretched as a picture.
TEST(Win32Window, ScalesItsDesignValuesWithTheScreen) {
  ScreenScale scale(144);
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  RECT frame{}, client{};
  GetWindowRect(main, &frame);
  GetClientRect(main, &client);
  EXPECT_EQ(frame.left, 188);
  EXPECT_EQ(frame.top, 299);
  EXPECT_EQ(Describe(client), "0,0 645x761");
  EXPECT_EQ(Describe(PlaceIn(main, Button(main, 1))), "17,20 572x120");
  EXPECT_EQ(Describe(PlaceIn(main, Button(main, 4))), "17,318 570x140");
  EXPECT_EQ(Describe(PlaceIn(main, GetDlgItem(main, 200))), "0,731 645x30");
}

TEST(Win32Window, KeysMoveBetweenAndPressTheButtons) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(WaitFor([&] { return Focus(p) == Button(main, 1) ? main : nullptr; }), main) << "Button1 has no focus";
  // Tab follows the handlers' numbering, not the screen: Button3 lies below Button4.
  std::vector<int> visited;
  for (int i = 0; i < 5; ++i) {
    const HWND from = Focus(p);
    Key(main, VK_TAB);
    visited.push_back(GetDlgCtrlID(FocusAfter(p, from)));
  }
  EXPECT_EQ(visited, (std::vector<int>{102, 103, 104, 105, 101}));
  Key(main, VK_TAB, true);
  EXPECT_EQ(FocusAfter(p, Button(main, 1)), Button(main, 5));

  // Space presses the focused button; nothing is loaded, so the merge says so, and the focus comes back.
  Key(main, VK_SPACE);
  EXPECT_EQ(ReadAndClose(p), (std::pair<std::string, std::string>{
                                 "Hélas", "Fichier ENT ou Pronote prof non chargé, fusion impossible."}));
  EXPECT_EQ(WaitFor([&] { return Focus(p) == Button(main, 5) ? main : nullptr; }), main) << "focus lost";
  // Enter presses the focused button too.
  Key(main, VK_TAB, true);
  FocusAfter(p, Button(main, 5));
  Key(main, VK_TAB, true);
  ASSERT_EQ(FocusAfter(p, Button(main, 4)), Button(main, 3));
  Key(main, VK_RETURN);
  EXPECT_EQ(ReadAndClose(p), (std::pair<std::string, std::string>{
                                 "Hélas", "Fichier ENT ou Pronote non chargé, fusion impossible."}));

  // Alt+F4 closes the window and ends the program.
  SetForegroundWindow(main);
  INPUT keys[4] = {};
  const WORD order[4] = {VK_MENU, VK_F4, VK_F4, VK_MENU};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = order[i];
    keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, keys, sizeof(INPUT));
  DWORD status = 1;
  EXPECT_TRUE(p.Ended(20s, &status));
  EXPECT_EQ(status, 0u);
}

// Presses button `id` of the window and answers the file dialog it opens with `name`.
bool ChooseThrough(const Program& p, HWND main, int id, const std::wstring& name) {
  Click(Button(main, id));
  return ChooseFile(p, name);
}

// The samples loaded through the common dialogs, as a user loads them: the ENT file, the students'
// export and, with `teachers`, the teachers' export.
::testing::AssertionResult LoadSamples(const Program& p, HWND main, bool teachers) {
  const std::wstring data = p.Data().wstring() + L"\\";
  if (!ChooseThrough(p, main, 1, data + L"ENT-Identifiants-0123456.csv")) return ::testing::AssertionFailure() << "ENT";
  if (!ChooseThrough(p, main, 2, data + L"EXP_ELEVE.txt")) return ::testing::AssertionFailure() << "EXP_ELEVE.txt";
  if (teachers && !ChooseThrough(p, main, 4, data + L"EXP_PROFESSEUR.txt"))
    return ::testing::AssertionFailure() << "EXP_PROFESSEUR.txt";
  return ::testing::AssertionSuccess();
}

// The merged files of the samples as this system's code page makes them.
fs::path Expected(const wchar_t* name) {
  return GetACP() == CP_UTF8 ? Examples / L"attendu" / name : Examples / L"attendu" / L"cp1252" / name;
}

TEST(Win32Window, LoadsAndMergesThroughTheCommonDialogs) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";

  ASSERT_TRUE(LoadSamples(p, main, true));

  // Names typed without an extension get ".csv"; an earlier merged file, even of the other merge, is
  // replaced without a question.
  fs::copy_file(Expected(L"fusion_profs_pronote.csv"), p.Data() / L"fusion élèves.csv");
  ASSERT_TRUE(ChooseThrough(p, main, 3, data + L"fusion élèves"));
  ASSERT_TRUE(ChooseThrough(p, main, 5, data + L"fusion profs"));
  p.Settle();
  EXPECT_EQ(Bytes(p.Data() / L"fusion élèves.csv"), Bytes(Expected(L"fusion_eleves_parents_pronote.csv")));
  EXPECT_EQ(Bytes(p.Data() / L"fusion profs.csv"), Bytes(Expected(L"fusion_profs_pronote.csv")));
  EXPECT_EQ(p.Top(L"#32770"), nullptr) << "a box the merges should not show";
}

// The merges' save dialogs' own check box, found by its text among the dialog's windows.
HWND ReviewBox(HWND dialog) {
  for (HWND child : Children(dialog))
    if (ClassOf(child) == L"Button" && Text(child) == "Enregistrer aussi la &liste à vérifier") return child;
  return nullptr;
}

bool IsChecked(HWND box) {
  DWORD_PTR state = 0;
  SendMessageTimeoutW(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
  return state == BST_CHECKED;
}

// Alt and a letter, as the keyboard presses them, into `window` (made the one in front first).
void AltKey(HWND window, WORD letter) {
  SetForegroundWindow(window);
  INPUT keys[4] = {};
  const WORD order[4] = {VK_MENU, letter, letter, VK_MENU};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = order[i];
    keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, keys, sizeof(INPUT));
}

// UTF-8 text as this system's code page writes it.
std::string InSystemPage(const std::string& utf8) {
  if (GetACP() == CP_UTF8) return utf8;
  const std::wstring text = Wide(utf8);
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A file of the samples' results as this system's code page makes it: the UTF-8 one, converted.
std::string ExpectedList(const wchar_t* name) { return InSystemPage(Bytes(Examples / L"attendu" / name)); }

// The dialog "Lignes à vérifier" the program shows next.
HWND ReviewWindow(const Program& p) { return WaitFor([&] { return p.Top(L"#32770", "Lignes à vérifier"); }); }

// Presses a dialog's button `id` and waits until the dialog is gone.
bool PressAndWaitGone(HWND dialog, int id) {
  PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
  return WaitFor([&] { return IsWindow(dialog) ? nullptr : HWND(1); }) != nullptr;
}

// Both merges' save dialogs offer the review list; checked, it is written beside the merged file. Each
// merge keeps its own choice for the run.
TEST(Win32Window, ReviewListBoxInTheSaveDialogsWritesTheListBeside) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, true));

  // Answers the save dialog of merge button `id`: its box shows `shown`, is left as `set` (Alt+L
  // turns it), the merged file goes to `name`.
  const auto saveWith = [&](int id, bool shown, bool set, const std::wstring& name) {
    SCOPED_TRACE(Narrow(name));
    Click(Button(main, id));
    HWND dialog = p.Dialog();
    ASSERT_NE(dialog, nullptr) << "no save dialog";
    HWND box = WaitFor([&] { return ReviewBox(dialog); });
    ASSERT_NE(box, nullptr) << "no check box in the save dialog";
    EXPECT_EQ(IsChecked(box), shown);
    if (IsChecked(box) != set) {
      AltKey(dialog, 'L');
      WaitFor([&] { return IsChecked(box) == set ? box : nullptr; }, 5s);
    }
    EXPECT_EQ(IsChecked(box), set) << "Alt+L does not reach the box";
    ASSERT_TRUE(ChooseFile(p, name));
    // With the list, its proposals come first: saved as they are, none accepted.
    if (set) {
      HWND review = ReviewWindow(p);
      ASSERT_NE(review, nullptr) << "no dialog \"Lignes à vérifier\"";
      ASSERT_TRUE(PressAndWaitGone(review, IDOK));
    }
    p.Settle();
  };

  saveWith(3, false, true, data + L"fusion élèves");
  EXPECT_EQ(Bytes(p.Data() / L"fusion élèves.csv"), Bytes(Expected(L"fusion_eleves_parents_pronote.csv")));
  EXPECT_EQ(Bytes(p.Data() / L"fusion élèves_a_verifier.csv"), ExpectedList(L"rapport_eleves.csv"));
  // The teachers' box has a choice of its own: still unchecked, and left so, no list.
  saveWith(5, false, false, data + L"fusion profs.csv");
  EXPECT_EQ(Bytes(p.Data() / L"fusion profs.csv"), Bytes(Expected(L"fusion_profs_pronote.csv")));
  EXPECT_FALSE(fs::exists(p.Data() / L"fusion profs_a_verifier.csv"));
  // The students' box shows the last choice at the next merge. A name typed with an extension keeps
  // it as typed.
  saveWith(3, true, true, data + L"encore.CSV");
  EXPECT_EQ(Bytes(p.Data() / L"encore.CSV"), Bytes(Expected(L"fusion_eleves_parents_pronote.csv")));
  EXPECT_EQ(Bytes(p.Data() / L"encore_a_verifier.csv"), ExpectedList(L"rapport_eleves.csv"));
  saveWith(5, false, true, data + L"profs");
  EXPECT_EQ(Bytes(p.Data() / L"profs.csv"), Bytes(Expected(L"fusion_profs_pronote.csv")));
  EXPECT_EQ(Bytes(p.Data() / L"profs_a_verifier.csv"), ExpectedList(L"rapport_profs.csv"));
  // Unchecked again, the next merge writes no list.
  saveWith(3, true, false, data + L"sans liste.csv");
  EXPECT_TRUE(fs::exists(p.Data() / L"sans liste.csv"));
  EXPECT_FALSE(fs::exists(p.Data() / L"sans liste_a_verifier.csv"));
  EXPECT_EQ(p.Top(L"#32770"), nullptr) << "a box the merges should not show";

  // Cancelled, the dialog writes nothing and keeps no change of the box.
  for (int time = 0; time < 2; ++time) {
    Click(Button(main, 3));
    HWND dialog = p.Dialog();
    ASSERT_NE(dialog, nullptr);
    HWND box = WaitFor([&] { return ReviewBox(dialog); });
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(IsChecked(box)) << "time " << time;
    AltKey(dialog, 'L');
    EXPECT_EQ(WaitFor([&] { return IsChecked(box) ? box : nullptr; }, 5s), box);
    PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_NE(WaitFor([&] { return IsWindow(dialog) ? nullptr : HWND(1); }), nullptr);
    p.Settle();
  }
  EXPECT_EQ(p.Top(L"#32770"), nullptr) << "a cancelled dialog shows a box";
  EXPECT_FALSE(fs::exists(p.Data() / L"sans liste_a_verifier.csv"));
}

// A list that cannot go beside the merged file is told of, naming it, and the merged file stands.
TEST(Win32Window, AReviewListRefusedOrUnwritableIsToldOfAndTheMergedFileStands) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  // The ENT export bears the name the list would take beside "fusion.csv"; a folder the one beside
  // "bloque.csv".
  fs::copy_file(p.Data() / L"ENT-Identifiants-0123456.csv", p.Data() / L"fusion_a_verifier.csv");
  fs::create_directory(p.Data() / L"bloque_a_verifier.csv");
  ASSERT_TRUE(ChooseThrough(p, main, 1, data + L"fusion_a_verifier.csv"));
  ASSERT_TRUE(ChooseThrough(p, main, 2, data + L"EXP_ELEVE.txt"));
  const std::string ent = Bytes(p.Data() / L"fusion_a_verifier.csv");

  const struct {
    const wchar_t* merged;
    const char* list;
    const char* why;
  } cases[] = {
      {L"fusion.csv", "fusion_a_verifier.csv", "Choisissez un autre nom"},
      {L"bloque.csv", "bloque_a_verifier.csv", "mais pas la liste à vérifier. Impossible"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    Click(Button(main, 3));
    HWND dialog = p.Dialog();
    ASSERT_NE(dialog, nullptr);
    HWND box = WaitFor([&] { return ReviewBox(dialog); });
    ASSERT_NE(box, nullptr);
    if (!IsChecked(box)) PostMessageW(box, BM_CLICK, 0, 0);
    ASSERT_EQ(WaitFor([&] { return IsChecked(box) ? box : nullptr; }, 5s), box);
    ASSERT_TRUE(ChooseFile(p, data + c.merged));
    HWND review = ReviewWindow(p);
    ASSERT_NE(review, nullptr) << "no dialog \"Lignes à vérifier\"";
    ASSERT_TRUE(PressAndWaitGone(review, IDOK));
    const auto [caption, text] = ReadAndClose(p);
    EXPECT_EQ(caption, "Hélas...");
    EXPECT_NE(text.find("La fusion est écrite dans " + Narrow(data + c.merged) + ", mais pas la liste à vérifier."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(c.list), std::string::npos) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    EXPECT_EQ(Bytes(p.Data() / c.merged), Bytes(Expected(L"fusion_eleves_parents_pronote.csv")));
  }
  EXPECT_EQ(Bytes(p.Data() / L"fusion_a_verifier.csv"), ent);
  EXPECT_TRUE(fs::is_directory(p.Data() / L"bloque_a_verifier.csv"));
  EXPECT_FALSE(p.Ended(0ms));
}

// The save dialog opens among the inputs: neither a loaded export nor a field-name file beside the
// program is ever replaced by a merged file.
TEST(Win32Window, SaveOverAnInputOrAFieldNameFileIsRefused) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, false));
  const fs::path fieldFile = p.Data().parent_path() / L"noms_champs_pronote.txt";
  for (const fs::path& target : {p.Data() / L"EXP_ELEVE.txt", fieldFile}) {
    SCOPED_TRACE(Narrow(target.filename().wstring()));
    const std::string before = Bytes(target);
    ASSERT_TRUE(ChooseThrough(p, main, 3, target.wstring()));
    const auto [caption, text] = ReadAndClose(p);
    EXPECT_EQ(caption, "Hélas...");
    EXPECT_NE(text.find(Narrow(target.filename().wstring())), std::string::npos) << text;
    EXPECT_NE(text.find("Choisissez un autre nom"), std::string::npos) << text;
    EXPECT_EQ(Bytes(target), before);
  }
  EXPECT_FALSE(p.Ended(0ms));
}

TEST(Win32Window, ALoadThatCannotReadItsFileSaysSo) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring missing = p.Data().wstring() + L"\\absent.txt";
  ASSERT_TRUE(ChooseThrough(p, main, 2, missing));
  EXPECT_EQ(ReadAndClose(p),
            (std::pair<std::string, std::string>{"Hélas...", "Impossible de charger " + Narrow(missing)}));
  // The window carries on.
  EXPECT_FALSE(p.Ended(0ms));
}

TEST(Win32Window, WithoutItsFieldNameFilesItSaysSoAndNeverOpens) {
  Program p(false);
  EXPECT_EQ(ReadAndClose(p), (std::pair<std::string, std::string>{
                                 "Hélas...", "Fichier noms_champs_ent.txt non trouvé, le programme va se terminer."}));
  DWORD status = 1;
  EXPECT_TRUE(p.Ended(20s, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(p.Top(L"JumelorFenetre"), nullptr);
}

// Memory of `size` bytes in another process, for the list view's messages, which carry pointers.
class RemoteMemory {
public:
  RemoteMemory(HANDLE process, std::size_t size)
      : process_(process), at_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  ~RemoteMemory() {
    if (at_ != nullptr) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  char* At(std::size_t offset = 0) const { return static_cast<char*>(at_) + offset; }
  void Write(std::size_t offset, const void* data, std::size_t n) const {
    WriteProcessMemory(process_, At(offset), data, n, nullptr);
  }
  void Read(std::size_t offset, void* data, std::size_t n) const { ReadProcessMemory(process_, At(offset), data, n, nullptr); }

private:
  HANDLE process_;
  void* at_;
};

LRESULT Ask(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(hwnd, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &answer);
  return static_cast<LRESULT>(answer);
}

// A list view of the program read from outside: its columns' titles and widths, its items' texts and
// boxes.
class RemoteList {
public:
  RemoteList(const Program& p, HWND list) : list_(list), memory_(p.Process(), kBytes) {}

  int Count() const { return static_cast<int>(Ask(list_, LVM_GETITEMCOUNT)); }
  int Columns() const { return static_cast<int>(Ask(reinterpret_cast<HWND>(Ask(list_, LVM_GETHEADER)), HDM_GETITEMCOUNT)); }
  int Width(int column) const { return static_cast<int>(Ask(list_, LVM_GETCOLUMNWIDTH, column)); }
  std::string Title(int column) const {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = reinterpret_cast<wchar_t*>(memory_.At(kText));
    c.cchTextMax = kChars;
    memory_.Write(0, &c, sizeof c);
    Ask(list_, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(memory_.At()));
    return ReadText();
  }
  std::string Cell(int item, int column) const {
    LVITEMW i{};
    i.iSubItem = column;
    i.pszText = reinterpret_cast<wchar_t*>(memory_.At(kText));
    i.cchTextMax = kChars;
    memory_.Write(0, &i, sizeof i);
    Ask(list_, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(memory_.At()));
    return ReadText();
  }
  // The item's box: 0 none, 1 unchecked, 2 checked.
  int Box(int item) const { return static_cast<int>((Ask(list_, LVM_GETITEMSTATE, item, LVIS_STATEIMAGEMASK) >> 12) & 0xF); }
  int Focused() const { return static_cast<int>(Ask(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); }
  bool Selected(int item) const { return Ask(list_, LVM_GETITEMSTATE, item, LVIS_SELECTED) != 0; }
  // How wide the list view draws `text`.
  int TextWidth(const std::string& text) const {
    const std::wstring wide = Wide(text).substr(0, kChars - 1);
    memory_.Write(kText, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return static_cast<int>(Ask(list_, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(memory_.At(kText))));
  }
  // The first item whose column `column` reads `text` and column `column2` begins with `start`, or -1.
  int Find(int column, const std::string& text, int column2, const std::string& start) const {
    for (int i = 0; i < Count(); ++i)
      if (Cell(i, column) == text && Cell(i, column2).starts_with(start)) return i;
    return -1;
  }

private:
  static constexpr std::size_t kChars = 2048, kText = 256, kBytes = kText + kChars * sizeof(wchar_t);
  std::string ReadText() const {
    std::wstring text(kChars, L'\0');
    memory_.Read(kText, text.data(), kChars * sizeof(wchar_t));
    text.resize(wcsnlen(text.c_str(), kChars));
    return Narrow(text);
  }
  HWND list_;
  RemoteMemory memory_;
};

// The review dialog's columns, in order.
enum Column { Accepter, Ligne, Personne, Compte, Certitude, Raison, Naissance, Motif };

// The control of class `cls` among the dialog's, the first unless `nth` says.
HWND ChildOf(HWND dialog, const wchar_t* cls, int nth = 0) {
  for (HWND child : Children(dialog))
    if (ClassOf(child) == cls && nth-- == 0) return child;
  return nullptr;
}

// The line under the list that says what the boxes came to: the static control below it.
HWND MessageLine(HWND dialog, HWND list) {
  RECT l{};
  GetWindowRect(list, &l);
  for (HWND child : Children(dialog)) {
    RECT r{};
    GetWindowRect(child, &r);
    if (ClassOf(child) == L"Static" && r.top >= l.bottom) return child;
  }
  return nullptr;
}

// Runs the merge of button `button` (3 the students', 5 the teachers') up to the dialog "Lignes à
// vérifier", the list's box checked and the merged file to go to `merged`: answers the dialog.
HWND MergeToReview(const Program& p, HWND main, int button, const std::wstring& merged) {
  Click(Button(main, button));
  HWND save = p.Dialog();
  if (save == nullptr) return nullptr;
  HWND box = WaitFor([&] { return ReviewBox(save); });
  if (box == nullptr) return nullptr;
  if (!IsChecked(box)) PostMessageW(box, BM_CLICK, 0, 0);
  if (WaitFor([&] { return IsChecked(box) ? box : nullptr; }, 5s) == nullptr) return nullptr;
  if (!ChooseFile(p, merged)) return nullptr;
  return ReviewWindow(p);
}

// Moves the list's focus to `target` with the arrow keys, one key at a time.
void ArrowTo(HWND dialog, const RemoteList& list, int target) {
  for (int guard = 0; guard < 500 && list.Focused() != target; ++guard) {
    const int from = list.Focused();
    Key(dialog, from < target ? VK_DOWN : VK_UP);
    WaitFor([&] { return list.Focused() != from ? dialog : nullptr; }, 5s);
  }
}

// Moves the list's focus to `item` with the arrows and presses Space: its box must then be checked.
::testing::AssertionResult CheckByKeyboard(HWND dialog, const RemoteList& list, int item) {
  ArrowTo(dialog, list, item);
  if (list.Focused() != item) return ::testing::AssertionFailure() << "the arrows stop at item " << list.Focused();
  Key(dialog, VK_SPACE);
  if (WaitFor([&] { return list.Box(item) == 2 ? dialog : nullptr; }, 10s) == nullptr)
    return ::testing::AssertionFailure() << "Space does not check item " << item;
  return ::testing::AssertionSuccess();
}

// Presses Enter in the dialog "Lignes à vérifier": it must close, saving.
bool SaveByEnter(const Program& p, HWND review) {
  Key(review, VK_RETURN);
  if (WaitFor([&] { return IsWindow(review) ? nullptr : HWND(1); }) == nullptr) return false;
  p.Settle();
  return true;
}

// The fields of a line of a review list or a merged file, split at its semicolons; an empty last one kept.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t from = 0;;) {
    const std::size_t to = line.find(';', from);
    fields.push_back(line.substr(from, to - from));
    if (to == std::string::npos) return fields;
    from = to + 1;
  }
}

// A review list's text: its header's names and its lines' fields, each line without its CR.
struct ReviewList {
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;

  std::size_t Column(std::string_view name) const {
    return static_cast<std::size_t>(std::find(Header.begin(), Header.end(), name) - Header.begin());
  }
};
ReviewList ReadList(const std::string& text) {
  ReviewList list;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (list.Header.empty()) list.Header = Fields(line);
    else list.Rows.push_back(Fields(line));
  }
  return list;
}
// The review list's columns read here.
enum ListField { kLigne = 0, kMotif = 3, kRaison = 12, kCertitude = 14 };

// The students' review, by keyboard: the list shows every line of the review list, boxes on the proposals
// alone, none checked, the certainty's word alone, each column as wide as its texts but the reason's, which
// takes the room left so that the columns up to it are seen without scrolling sideways on a screen 1280
// pixels wide; two proposals accepted with the arrows and
// Space, a third refused because another row holds its account, Enter saves: the merged file and the list
// beside it are those of the two acceptances.
TEST(Win32Window, ReviewDialogAcceptsProposalsByKeyboardAndRefusesATakenAccount) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, true));
  HWND review = MergeToReview(p, main, 3, data + L"fusion élèves");
  ASSERT_NE(review, nullptr) << "no dialog \"Lignes à vérifier\"";
  EXPECT_EQ(GetWindow(review, GW_OWNER), main);

  HWND listView = ChildOf(review, L"SysListView32");
  ASSERT_NE(listView, nullptr);
  EXPECT_EQ(GetWindowLongW(listView, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
  const DWORD extended = static_cast<DWORD>(Ask(listView, LVM_GETEXTENDEDLISTVIEWSTYLE));
  EXPECT_EQ(extended & (LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT), DWORD(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT));
  const RemoteList list(p, listView);
  std::vector<std::string> titles;
  for (int c = 0; c < list.Columns(); ++c) titles.push_back(list.Title(c));
  EXPECT_EQ(titles, (std::vector<std::string>{"Accepter", "Ligne", "Personne", "Compte proposé", "Certitude", "Raison",
                                              "Naissance", "Motif"}));

  // One item per line of the review list, in its order.
  const std::vector<std::vector<std::string>> rows = ReadList(ExpectedList(L"rapport_eleves.csv")).Rows;
  ASSERT_EQ(list.Count(), static_cast<int>(rows.size()));
  RECT listClient{};
  GetClientRect(listView, &listClient);
  int upToReason = 0;
  for (int c = Accepter; c <= Raison; ++c) upToReason += list.Width(c);
  int boxes = 0;
  bool elided = false;
  for (int i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string>& row = rows[static_cast<std::size_t>(i)];
    ASSERT_GT(row.size(), std::size_t{kCertitude});
    EXPECT_EQ(list.Cell(i, Ligne), row[kLigne]);
    EXPECT_EQ(list.Cell(i, Certitude), row[kCertitude].substr(0, row[kCertitude].find(" : ")));
    EXPECT_NE(list.Box(i), 2) << "checked from the start";
    boxes += list.Box(i) == 1 ? 1 : 0;
    for (int c = Ligne; c <= Motif; ++c) {
      const bool cut = list.Width(c) < list.TextWidth(list.Cell(i, c));
      if (c == Raison) elided |= cut;
      else EXPECT_FALSE(cut) << titles[static_cast<std::size_t>(c)] << " cut";
    }
  }
  // The samples' reasons are too long for the screen: the reason's column takes exactly the room the
  // columns before it leave.
  EXPECT_TRUE(elided) << "no reason elided: the narrowing goes untried";
  if (elided) EXPECT_EQ(upToReason, listClient.right) << "the reason's column does not take the room left";
  EXPECT_LE(upToReason, listClient.right) << "Accepter to Raison need scrolling sideways";
  // What proposes nothing has no box: a student without a near account, a row whose account has no
  // identifier, a replaced link.
  for (const auto& [line, motif] : {std::pair{"10", "sans compte ENT"}, std::pair{"21", "compte ENT sans identifiant"},
                                    std::pair{"23", "rattachement remplacé"}}) {
    SCOPED_TRACE(line);
    const int i = list.Find(Ligne, line, Motif, motif);
    ASSERT_GE(i, 0);
    EXPECT_EQ(list.Box(i), 0);
  }
  const int eloise = list.Find(Ligne, "9", Compte, "eloise.lefevre");
  const int clement = list.Find(Ligne, "20", Compte, "clement.bouvir");
  const int emmaRose = list.Find(Ligne, "22", Personne, "ROY Emma-Rose");
  ASSERT_GE(eloise, 0);
  ASSERT_GT(clement, eloise);
  ASSERT_GT(emmaRose, clement);
  EXPECT_EQ(list.Cell(eloise, Personne), "LEFÈVRE Éloïse");
  EXPECT_EQ(list.Cell(eloise, Compte), "eloise.lefevre : LEFEVRE Eloise");
  EXPECT_EQ(list.Cell(eloise, Motif), "sans compte ENT");
  EXPECT_EQ(list.Cell(eloise, Raison), "accents différents dans le prénom et le nom, même date de naissance");
  EXPECT_EQ(list.Cell(eloise, Certitude), "forte");
  EXPECT_FALSE(list.Cell(eloise, Naissance).empty());

  // Within the screen's work area, the whole list's width shown or scrolled to.
  RECT frame{};
  GetWindowRect(review, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(review, MONITOR_DEFAULTTONEAREST), &monitor);
  EXPECT_TRUE(frame.left >= monitor.rcWork.left && frame.top >= monitor.rcWork.top &&
              frame.right <= monitor.rcWork.right && frame.bottom <= monitor.rcWork.bottom)
      << Describe(frame);
  int columnsWidth = 0;
  for (int c = 0; c < list.Columns(); ++c) columnsWidth += list.Width(c);
  const bool scrolls = (GetWindowLongW(listView, GWL_STYLE) & WS_HSCROLL) != 0;
  EXPECT_TRUE(scrolls || columnsWidth <= listClient.right) << columnsWidth << " in " << listClient.right;

  // The buttons, and the keyboard on the first line.
  EXPECT_EQ(Text(GetDlgItem(review, IDOK)), "&Enregistrer");
  EXPECT_EQ(Text(GetDlgItem(review, IDCANCEL)), "&Annuler");
  EXPECT_TRUE(GetWindowLongW(GetDlgItem(review, IDOK), GWL_STYLE) & BS_DEFPUSHBUTTON);
  bool sameBirth = false;
  for (HWND child : Children(review)) sameBirth |= Text(child) == "Accepter ceux de même date de &naissance";
  EXPECT_TRUE(sameBirth) << "the samples' ENT gives birth dates";
  EXPECT_EQ(WaitFor([&] { return Focus(p) == listView ? listView : nullptr; }), listView) << "the list has no focus";
  EXPECT_EQ(list.Focused(), 0);
  EXPECT_TRUE(list.Selected(0));

  HWND message = MessageLine(review, listView);
  ASSERT_NE(message, nullptr);
  const std::string of = " sur " + std::to_string(boxes) + " proposés";
  EXPECT_EQ(Text(message), "0 compte accepté" + of);

  for (const auto& [item, said] : {std::pair{eloise, "1 compte accepté"}, std::pair{clement, "2 comptes acceptés"}}) {
    ASSERT_TRUE(CheckByKeyboard(review, list, item));
    EXPECT_EQ(Text(message), said + of);
  }
  // Line 21 holds the account line 22 proposes: the box stays unchecked, and the line says why.
  ArrowTo(review, list, emmaRose);
  ASSERT_EQ(list.Focused(), emmaRose);
  Key(review, VK_SPACE);
  EXPECT_NE(WaitFor([&] { return Text(message).find("ligne 21") != std::string::npos ? review : nullptr; }, 10s), nullptr)
      << Text(message);
  EXPECT_EQ(Text(message).rfind("Ligne 22 non acceptée : ", 0), 0u) << Text(message);
  EXPECT_EQ(list.Box(emmaRose), 1);
  // A line without a box gets none from Space.
  const int informational = list.Find(Ligne, "23", Motif, "rattachement remplacé");
  ArrowTo(review, list, informational);
  ASSERT_EQ(list.Focused(), informational);
  Key(review, VK_SPACE);
  p.Settle();
  EXPECT_EQ(list.Box(informational), 0);

  ASSERT_TRUE(SaveByEnter(p, review)) << "Enter does not save";
  EXPECT_EQ(Bytes(p.Data() / L"fusion élèves.csv"), ExpectedList(L"deux_acceptees/fusion_eleves_parents_pronote.csv"));
  EXPECT_EQ(Bytes(p.Data() / L"fusion élèves_a_verifier.csv"), ExpectedList(L"deux_acceptees/rapport_eleves.csv"));
  EXPECT_EQ(p.Top(L"#32770"), nullptr) << "a box the save should not show";
}

// Both merges' reviews, by keyboard: every proposal that the expected list of all acceptances marks
// "oui", found by its export line and its account, checked with the arrows and Space; Enter saves. The
// merged file and the list beside it are that list's, a homonym's account among those taken.
TEST(Win32Window, EveryFirstProposalAcceptedGivesTheExpectedFiles) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, true));
  const struct {
    int button;
    const wchar_t* merged;  // as typed in the save dialog
    const wchar_t* expected;
    const wchar_t* list;
    const char* homonymLine;  // an export line whose accepted account is a homonym's
    const char* homonym;
    const char* surname;
    const char* firstName;
  } merges[] = {
      {3, L"fusion élèves", L"fusion_eleves_parents_pronote.csv", L"rapport_eleves.csv", "38", "hugo.roux1", "ROUX",
       "Hugo"},
      {5, L"fusion profs", L"fusion_profs_pronote.csv", L"rapport_profs.csv", "8", "e.lambert1", "LAMBERT", "Éric"},
  };
  for (const auto& m : merges) {
    SCOPED_TRACE(Narrow(m.merged));
    const std::wstring all = L"toutes_acceptees\\";
    // In UTF-8, as the list view's texts are read.
    const ReviewList wanted = ReadList(Bytes(Examples / L"attendu" / (all + m.list)));
    const std::size_t ligne = wanted.Column("ligne"), code = wanted.Column("code"),
                      account = wanted.Column("compte_ENT"), accept = wanted.Column("accepter");
    ASSERT_EQ(accept + 1, wanted.Header.size()) << "accepter is not the last column";
    ASSERT_LT(std::max({ligne, code, account}), accept);

    HWND review = MergeToReview(p, main, m.button, data + m.merged);
    ASSERT_NE(review, nullptr) << "no dialog \"Lignes à vérifier\"";
    const RemoteList list(p, ChildOf(review, L"SysListView32"));
    ASSERT_EQ(list.Count(), static_cast<int>(wanted.Rows.size()));
    std::vector<int> accepted;
    bool homonym = false;
    for (const std::vector<std::string>& row : wanted.Rows) {
      ASSERT_EQ(row.size(), wanted.Header.size());
      if (row[accept] != "oui") continue;
      SCOPED_TRACE("ligne " + row[ligne] + ", " + row[account]);
      const int item = list.Find(Ligne, row[ligne], Compte, row[account] + " :");
      ASSERT_GE(item, 0) << "no such proposal in the dialog";
      ASSERT_EQ(list.Box(item), 1) << "no unchecked box";
      ASSERT_TRUE(CheckByKeyboard(review, list, item));
      accepted.push_back(item);
      homonym |= row[ligne] == m.homonymLine && row[account] == m.homonym && row[code] == "HOMONYME";
    }
    EXPECT_TRUE(homonym) << "the homonym's proposal is not among those accepted";
    // No acceptance undid an earlier one, nor checked another line.
    for (int i = 0; i < list.Count(); ++i)
      EXPECT_EQ(list.Box(i) == 2, std::ranges::find(accepted, i) != accepted.end()) << "item " << i;
    ASSERT_TRUE(SaveByEnter(p, review)) << "Enter does not save";

    const std::string merged = Bytes(p.Data() / (std::wstring(m.merged) + L".csv"));
    EXPECT_EQ(merged, ExpectedList((all + m.expected).c_str()));
    EXPECT_EQ(Bytes(p.Data() / (std::wstring(m.merged) + L"_a_verifier.csv")), ExpectedList((all + m.list).c_str()));
    // The homonym by name in the merged file: one line, which the accepted account begins.
    std::vector<std::string> named;
    std::istringstream lines(merged);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with('\r')) line.pop_back();
      const std::vector<std::string> fields = Fields(line);
      if (fields.size() > 2 && fields[1] == InSystemPage(m.surname) && fields[2] == InSystemPage(m.firstName))
        named.push_back(line);
    }
    ASSERT_EQ(named.size(), 1u) << m.surname << " " << m.firstName;
    EXPECT_TRUE(named[0].starts_with(std::string(m.homonym) + ";")) << named[0];
    EXPECT_EQ(p.Top(L"#32770"), nullptr) << "a box the save should not show";
  }
}

// The detail under the list, read as a screen reader reads it: the focused line whole, one text a line,
// the reason the list elides and the certainty's grounds included. It follows the arrows down the whole
// list and back up, Tab reaches it, and Escape there closes the dialog, writing nothing.
TEST(Win32Window, ReviewDialogDetailShowsTheFocusedLineWhole) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, false));
  HWND review = MergeToReview(p, main, 3, data + L"fusion");
  ASSERT_NE(review, nullptr) << "no dialog \"Lignes à vérifier\"";
  HWND listView = ChildOf(review, L"SysListView32");
  HWND detail = ChildOf(review, L"Edit");
  ASSERT_NE(listView, nullptr);
  ASSERT_NE(detail, nullptr) << "no detail";
  const LONG style = GetWindowLongW(detail, GWL_STYLE);
  EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | WS_TABSTOP), LONG(ES_MULTILINE | ES_READONLY | WS_TABSTOP));
  EXPECT_EQ(style & (ES_AUTOHSCROLL | WS_HSCROLL), 0) << "its lines are not wrapped";
  const RECT l = PlaceIn(review, listView), d = PlaceIn(review, detail), m = PlaceIn(review, MessageLine(review, listView));
  EXPECT_TRUE(d.top >= l.bottom && d.bottom <= m.top && d.left == l.left && d.right == l.right)
      << Describe(l) << " " << Describe(d) << " " << Describe(m);

  // The review list in UTF-8, as written: the reasons and certainties the detail must show whole.
  const std::vector<std::vector<std::string>> rows = ReadList(Bytes(Examples / L"attendu" / L"rapport_eleves.csv")).Rows;
  const RemoteList list(p, listView);
  ASSERT_EQ(list.Count(), static_cast<int>(rows.size()));
  const auto expected = [&](int i) {
    const std::vector<std::string>& row = rows[static_cast<std::size_t>(i)];
    std::string text = "Ligne " + row[kLigne] + " : " + list.Cell(i, Personne);
    for (const auto& [label, value] : {std::pair<std::string, std::string>{"Naissance", list.Cell(i, Naissance)},
                                       {"Compte proposé", list.Cell(i, Compte)},
                                       {"Motif", row[kMotif]},
                                       {"Raison", row[kRaison]},
                                       {"Certitude", row[kCertitude]}})
      if (!value.empty()) text += "\r\n" + label + " : " + value;
    return text;
  };
  const auto shows = [&](int i) {
    return WaitFor([&] { return Text(detail) == expected(i) ? detail : nullptr; }, 5s) == detail;
  };
  EXPECT_TRUE(shows(0)) << Text(detail);

  int elided = -1;
  for (int i = 1; i < list.Count(); ++i) {
    SCOPED_TRACE(i);
    Key(review, VK_DOWN);
    ASSERT_EQ(WaitFor([&] { return list.Focused() == i ? detail : nullptr; }, 5s), detail);
    ASSERT_TRUE(shows(i)) << Text(detail);
    if (elided < 0 && list.TextWidth(rows[static_cast<std::size_t>(i)][kRaison]) > list.Width(Raison)) elided = i;
  }
  EXPECT_GE(elided, 0) << "no reason wider than its column went by";
  Key(review, VK_UP);
  EXPECT_TRUE(shows(list.Count() - 2)) << Text(detail);

  const int eloise = list.Find(Ligne, "9", Compte, "eloise.lefevre");
  ArrowTo(review, list, eloise);
  EXPECT_EQ(WaitFor([&] { return Text(detail).starts_with("Ligne 9 ") ? detail : nullptr; }, 5s), detail);
  EXPECT_EQ(Text(detail),
            "Ligne 9 : LEFÈVRE Éloïse\r\n"
            "Naissance : 09/12/2009 (ENT : 9/12/2009)\r\n"
            "Compte proposé : eloise.lefevre : LEFEVRE Eloise\r\n"
            "Motif : sans compte ENT\r\n"
            "Raison : accents différents dans le prénom et le nom, même date de naissance\r\n"
            "Certitude : forte : prénom et nom proches, même date de naissance, rattaché à un responsable de l'élève");

  ASSERT_EQ(WaitFor([&] { return Focus(p) == listView ? listView : nullptr; }), listView);
  Key(review, VK_TAB);
  EXPECT_EQ(WaitFor([&] { return Focus(p) == detail ? detail : nullptr; }), detail) << "Tab does not reach the detail";
  EXPECT_EQ(Text(detail).rfind("Ligne 9 : ", 0), 0u);
  Key(review, VK_ESCAPE);
  ASSERT_NE(WaitFor([&] { return IsWindow(review) ? nullptr : HWND(1); }), nullptr) << "Escape does not close it";
  p.Settle();
  EXPECT_FALSE(fs::exists(p.Data() / L"fusion.csv"));
  EXPECT_FALSE(fs::exists(p.Data() / L"fusion_a_verifier.csv"));
}

// Escape, Annuler and the dialog closed write nothing, neither the merged file nor the list, even after
// boxes were checked, by Space or by the button for the same birth dates (Alt+N); the window carries on.
TEST(Win32Window, ReviewDialogCancelledWritesNothing) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, false));
  const std::function<void(HWND)> cancels[] = {
      [](HWND review) { Key(review, VK_ESCAPE); },
      [](HWND review) { AltKey(review, 'A'); },
      [](HWND review) { PostMessageW(review, WM_SYSCOMMAND, SC_CLOSE, 0); },
  };
  for (std::size_t how = 0; how < std::size(cancels); ++how) {
    SCOPED_TRACE(how);
    HWND review = MergeToReview(p, main, 3, data + L"fusion");
    ASSERT_NE(review, nullptr) << "no dialog \"Lignes à vérifier\"";
    HWND listView = ChildOf(review, L"SysListView32");
    const RemoteList list(p, listView);
    const int eloise = list.Find(Ligne, "9", Compte, "eloise.lefevre");
    ASSERT_GE(eloise, 0);
    if (how == 0) {
      // Both proposals of lines 9 and 20 carry the student's birth date; what has no box gets none.
      const int clement = list.Find(Ligne, "20", Compte, "clement.bouvir");
      const int informational = list.Find(Ligne, "23", Motif, "rattachement remplacé");
      ASSERT_GE(clement, 0);
      ASSERT_GE(informational, 0);
      AltKey(review, 'N');
      ASSERT_EQ(WaitFor([&] { return list.Box(eloise) == 2 && list.Box(clement) == 2 ? review : nullptr; }, 10s), review)
          << "Alt+N does not accept them";
      EXPECT_EQ(list.Box(informational), 0);
      int checked = 0, boxes = 0;
      for (int i = 0; i < list.Count(); ++i) {
        checked += list.Box(i) == 2 ? 1 : 0;
        boxes += list.Box(i) != 0 ? 1 : 0;
      }
      EXPECT_EQ(Text(MessageLine(review, listView)),
                std::to_string(checked) + " comptes acceptés sur " + std::to_string(boxes) + " proposés");
    } else {
      ArrowTo(review, list, eloise);
      Key(review, VK_SPACE);
      ASSERT_EQ(WaitFor([&] { return list.Box(eloise) == 2 ? review : nullptr; }, 10s), review);
    }
    cancels[how](review);
    ASSERT_NE(WaitFor([&] { return IsWindow(review) ? nullptr : HWND(1); }), nullptr) << "still open";
    p.Settle();
    EXPECT_FALSE(fs::exists(p.Data() / L"fusion.csv"));
    EXPECT_FALSE(fs::exists(p.Data() / L"fusion_a_verifier.csv"));
    EXPECT_EQ(p.Top(L"#32770"), nullptr) << "a box after the cancel";
  }
  EXPECT_FALSE(p.Ended(0ms));
}

// At 150 %, the dialog's buttons and margins are half as large again, as the window's design values are.
TEST(Win32Window, ReviewDialogScalesWithTheScreen) {
  ScreenScale scale(144);
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, false));
  HWND review = MergeToReview(p, main, 3, data + L"fusion");
  ASSERT_NE(review, nullptr) << "no dialog \"Lignes à vérifier\"";
  RECT client{};
  GetClientRect(review, &client);
  for (const int id : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(id);
    const RECT r = PlaceIn(review, GetDlgItem(review, id));
    EXPECT_EQ(r.bottom - r.top, 35);  // 23 at 96 DPI
    EXPECT_EQ(client.bottom - r.bottom, 17);  // 11
    EXPECT_GE(r.right - r.left, 132);  // 88
  }
  EXPECT_EQ(client.right - PlaceIn(review, GetDlgItem(review, IDCANCEL)).right, 17);
  ASSERT_TRUE(PressAndWaitGone(review, IDCANCEL));
}

// A save over a file that is no merged file of Jumelor asks first, Non being the default: Enter keeps the
// file and brings the save dialog back; Oui replaces it with the merged file.
TEST(Win32Window, SaveOverAnotherFileAsksFirstAndNoKeepsIt) {
  Program p;
  HWND main = p.Main();
  ASSERT_NE(main, nullptr);
  const std::wstring data = p.Data().wstring() + L"\\";
  ASSERT_TRUE(LoadSamples(p, main, false));
  // The teachers' export lies in the folder, not loaded.
  const std::wstring target = data + L"EXP_PROFESSEUR.txt";
  const std::string before = Bytes(target);
  const std::string question =
      "« " + Narrow(target) + " » existe déjà et n'est pas un fichier de fusion de Jumelor. Le remplacer ?";

  // The question the program asks next, read.
  const auto asked = [&]() -> HWND {
    HWND box = p.Dialog();
    if (box == nullptr) return nullptr;
    EXPECT_EQ(Text(box), "Jumelor");
    EXPECT_EQ(MessageText(box), question);
    EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDOK), nullptr);
    return box;
  };

  ASSERT_TRUE(ChooseThrough(p, main, 3, target));
  HWND box = asked();
  ASSERT_NE(box, nullptr) << "no question";
  Key(box, VK_RETURN);
  ASSERT_NE(WaitFor([&] { return IsWindow(box) ? nullptr : HWND(1); }), nullptr) << "Enter leaves the question open";
  // The save dialog again; cancelled, nothing is written.
  HWND again = p.Dialog();
  ASSERT_NE(again, nullptr) << "the save dialog does not come back";
  EXPECT_NE(ReviewBox(again), nullptr) << Text(again);
  ASSERT_TRUE(PressAndWaitGone(again, IDCANCEL));
  p.Settle();
  EXPECT_EQ(Bytes(target), before);
  EXPECT_EQ(p.Top(L"#32770"), nullptr);

  ASSERT_TRUE(ChooseThrough(p, main, 3, target));
  box = asked();
  ASSERT_NE(box, nullptr) << "no question";
  EXPECT_EQ(Text(GetDlgItem(box, IDYES)), "&Oui");
  ASSERT_TRUE(PressAndWaitGone(box, IDYES));
  p.Settle();
  EXPECT_EQ(Bytes(target), Bytes(Expected(L"fusion_eleves_parents_pronote.csv")));
  EXPECT_EQ(p.Top(L"#32770"), nullptr) << "a box the save should not show";
}

}  // namespace
