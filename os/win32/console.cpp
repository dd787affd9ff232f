// Standard streams on Windows: characters to a console, whatever its code page; UTF-8 bytes to a pipe or
// a file.
#include "os/win32/win32.h"

namespace jumelor::os {

namespace {

HANDLE StdHandle(Stream s) { return ::GetStdHandle(s == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

}  // namespace

bool IsTerminal(Stream s) { return IsConsole(StdHandle(s)); }

MessageEncoding MessageEncodingOf(Stream s) {
  return IsTerminal(s) ? MessageEncoding::Characters : MessageEncoding::Utf8;
}

Error WriteText(Stream s, std::string_view utf8) {
  const HANDLE h = StdHandle(s);
  if (!IsConsole(h)) return WriteBytes(s, utf8);
  // Messages are ours and well-formed; anything else shows as U+FFFD rather than failing.
  const std::wstring text = Wide(utf8);
  std::wstring_view rest = text;
  while (!rest.empty()) {
    // The console takes at most some ten thousand characters a call on older systems.
    const DWORD chunk = rest.size() > 8192 ? 8192 : static_cast<DWORD>(rest.size());
    DWORD written = 0;
    if (!::WriteConsoleW(h, rest.data(), chunk, &written, nullptr)) return Win32Error(::GetLastError());
    if (written == 0) return Win32Error(ERROR_WRITE_FAULT);
    rest.remove_prefix(written);
  }
  return {};
}

Error WriteBytes(Stream s, std::string_view bytes) {
  const HANDLE h = StdHandle(s);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return Win32Error(ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) return Win32Error(::GetLastError());
    if (written == 0) return Win32Error(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return {};
}

bool ConsoleErasesLine(Stream s) {
  const HANDLE h = StdHandle(s);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // Consoles before Windows 10 refuse the mode, and would print the escape as it is.
  return ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace jumelor::os
