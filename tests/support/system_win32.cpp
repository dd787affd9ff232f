// The tests' system needs on Windows: programs run by CreateProcessW, arguments quoted as the C library
// of the program run splits them.
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "os/os.h"
#include "support/system.h"
#include "support/system_win32.h"
#include "support/testsupport.h"

namespace jumelor::test {

namespace {

// One argument as CommandLineToArgvW and the C library read it back: quotes around anything with blanks
// or quotes, a quote escaped by a backslash, backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  for (auto it = arg.begin();; ++it) {
    // Each round takes a run of backslashes and the character after it. In a\"b one backslash
    // stands before the quote, so 1 * 2 + 1 = 3 are written, then the quote; before any other
    // character the run stays as it is.
    std::size_t backslashes = 0;
    for (; it != arg.end() && *it == L'\\'; ++it) ++backslashes;
    if (it == arg.end()) {
      q.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') q.append(backslashes * 2 + 1, L'\\');
    else q.append(backslashes, L'\\');
    q.push_back(*it);
  }
  q.push_back(L'"');
  return q;
}

// Upper case, because Windows takes Path and PATH for the same variable. Both the replacing and
// the sorting in EnvironmentBlock rely on it.
std::wstring NameOf(std::wstring_view entry) {
  // "=C:=C:\..." entries keep their leading "=".
  const std::size_t eq = entry.find(L'=', 1);
  std::wstring name(entry.substr(0, eq));
  for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
  return name;
}

// The test's environment with the run's own settings over it, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& settings) {
  std::vector<std::wstring> entries, own;
  for (const std::string& s : settings) own.push_back(Wide(s));
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
    const std::wstring entry(p);
    const bool replaced =
        std::any_of(own.begin(), own.end(), [&](const std::wstring& o) { return NameOf(o) == NameOf(entry); });
    if (!replaced) entries.push_back(entry);
  }
  FreeEnvironmentStringsW(block);
  entries.insert(entries.end(), own.begin(), own.end());
  // Windows expects the block sorted by name without regard to case.
  std::sort(entries.begin(), entries.end(),
            [](const std::wstring& a, const std::wstring& b) { return NameOf(a) < NameOf(b); });
  std::wstring out;
  for (const std::wstring& e : entries) {
    out += e;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

// TRUE makes the handle one that a child can inherit. Writing creates or empties the file, reading
// needs it to exist.
HANDLE Inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string EncodeText(const std::string& utf8, const std::string& encoding) {
  const std::wstring units = Wide(utf8);
  struct Page {
    const char* Name;
    UINT Number;
  };
  static constexpr Page kPages[] = {{"WINDOWS-1252", 1252}, {"CP1252", 1252}, {"WINDOWS-1250", 1250},
                                    {"ISO-8859-1", 28591},   {"ISO-8859-15", 28605}};
  for (const Page& p : kPages) {
    if (encoding != p.Name) continue;
    // Without the flag ł would become a plain l in Windows-1252; with it, a character the page
    // lacks gives the default character.
    const int n = WideCharToMultiByte(p.Number, WC_NO_BEST_FIT_CHARS, units.data(), static_cast<int>(units.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(p.Number, WC_NO_BEST_FIT_CHARS, units.data(), static_cast<int>(units.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
  }
  if (encoding == "UTF-8") return utf8;
  // The Unicode encodings from the system's UTF-16: units in either byte order, or characters of 32 bits.
  const bool utf16 = encoding.rfind("UTF-16", 0) == 0, utf32 = encoding.rfind("UTF-32", 0) == 0;
  if (!utf16 && !utf32) throw std::runtime_error("no encoder for " + encoding);
  // Both prefixes are six characters long, so the rest is the byte order: nothing, LE or BE.
  const std::string order = encoding.substr(6);
  if (order != "" && order != "LE" && order != "BE") throw std::runtime_error("no encoder for " + encoding);
  const bool big = order == "BE";
  std::vector<char32_t> values;
  // With no order named the result is little-endian behind a mark, FF FE in UTF-16 and FF FE 00 00
  // in UTF-32.
  if (order.empty()) values.push_back(0xFEFF);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = static_cast<char32_t>(units[i]);
    // wchar_t holds UTF-16 units here. For UTF-32 a pair is joined: D83D DE00 gives 10000 + F400 +
    // 200 = 1F600 in hex, and ++i steps over the low half.
    if (utf32 && u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size())
      u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(units[++i]) - 0xDC00);
    values.push_back(u);
  }
  std::string out;
  const int width = utf16 ? 2 : 4;
  // The shift picks the byte: for 20AC in two bytes, big-endian shifts by 8 then 0 and gives 20
  // AC, little-endian gives AC 20.
  for (char32_t v : values)
    for (int b = 0; b < width; ++b) out += static_cast<char>(v >> (8 * (big ? width - 1 - b : b)));
  return out;
}

struct SaveBlocker::State {
  HANDLE Held = INVALID_HANDLE_VALUE;
};

// The file must exist already. A share mode of 0 makes other opens fail until the destructor
// closes the handle, even those of this process.
SaveBlocker::SaveBlocker(const std::string& path) : state_(std::make_unique<State>()) {
  // Open for reading and shared with nobody, as a spreadsheet keeps the file it shows.
  state_->Held = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (state_->Held == INVALID_HANDLE_VALUE) ADD_FAILURE() << "cannot hold " << path << " open";
}

SaveBlocker::~SaveBlocker() {
  if (state_->Held != INVALID_HANDLE_VALUE) CloseHandle(state_->Held);
}

const char* SaveBlocker::Reason() const { return "ouvert dans un autre programme"; }

std::vector<std::string> ProgramLocales() { return {""}; }

std::string LocaleCodeset(const std::string&) { return os::SystemCodeset(); }

// Where POSIX gives a run in each of two locales, Windows has one run, with no locale or folder
// named.
std::vector<LocaleRun> UnderBothCodePages() { return {{"", ""}}; }

LocPath::LocPath(const std::string&) {}

LocPath::~LocPath() = default;

// Expected message text stays UTF-8 here, whereas POSIX converts it to the code page.
std::string MessageBytes(const std::string& utf8, const CodePage&) { return utf8; }

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramOptions& o) {
  TempDir capture;
  const std::string out = o.Stdout ? *o.Stdout : capture.File("stdout");
  const std::string err = capture.File("stderr");
  ProgramRun r;

  std::wstring command = Quoted(Wide(program));
  for (const std::string& a : args) command += L" " + Quoted(Wide(a));
  std::wstring env = EnvironmentBlock(o.Env);

  HANDLE in = Inheritable(o.Stdin ? *o.Stdin : "NUL", false);
  HANDLE so = Inheritable(out, true);
  HANDLE se = Inheritable(err, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = so;
  si.hStdError = se;
  PROCESS_INFORMATION pi{};
  const std::wstring cwd = Wide(o.Cwd);
  // command.data() is passed because CreateProcessW may write into the command line. TRUE lets the
  // child inherit the three handles, and the environment flag says that the block is UTF-16.
  const BOOL started = CreateProcessW(Wide(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                                      cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
  // The child holds its own copies, so the parent's are closed at once, whether it started or not.
  CloseHandle(in);
  CloseHandle(so);
  CloseHandle(se);
  if (!started) {
    r.Err = "CreateProcessW failed: " + std::to_string(GetLastError());
    return r;
  }
  bool stopped = false;
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(o.TimeoutSeconds) * 1000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess only starts the end; the wait makes sure the process has gone before its
    // files are read.
    WaitForSingleObject(pi.hProcess, INFINITE);
    stopped = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The DWORD is read as signed: an access violation, 0xC0000005, gives -1073741819. A timeout
  // gives -1, as on POSIX.
  r.Code = stopped ? -1 : static_cast<int>(code);
  if (!o.Stdout) r.Out = ReadBytes(out);
  r.Err = ReadBytes(err);
  if (stopped) r.Err += "\n*** stopped after " + std::to_string(o.TimeoutSeconds) + " s: the run hung\n";
  return r;
}

}  // namespace jumelor::test
