// Shared by the Windows side: the OS layer, the Windows window (app/win32/) and the Windows tests.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "os/os.h"

namespace jumelor::os {

// The conversions between the program's texts (UTF-8 unless told) and the UTF-16 of the wide calls,
// written once for the whole Windows side.
//
// Text of `codePage` to UTF-16, for texts that are ours or shown as they are (captions, messages): what
// is no character of the code page becomes what the system makes of it (U+FFFD in UTF-8).
std::wstring Wide(std::string_view text, UINT codePage = CP_UTF8);
// UTF-8 to UTF-16, refusing instead of replacing: nullopt when `utf8` is not valid UTF-8 (a name no file
// can have: refused before any system call, instead of being guessed at).
std::optional<std::wstring> WideName(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// The error of a GetLastError() value: its kind, the number, and the system's own sentence for it.
Error Win32Error(DWORD code);
// The error of a name that is not valid UTF-8.
Error BadNameError();

// The absolute form of a UTF-8 path, as the wide functions take it: relative parts resolved, "/"
// turned to "\", and past the old 260-character limit the "\\?\" prefix that lifts it.
// nullopt with `error` set when the name is refused.
std::optional<std::wstring> SystemPath(const std::string& path, Error& error);

// Owns a handle and closes it.
class Handle {
public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (Valid()) ::CloseHandle(h_);
    h_ = h;
  }
  // Hands the handle over to the caller, who closes it.
  HANDLE Release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

private:
  HANDLE h_;
};

// Opens the file at `name` (a SystemPath) for reading, shared with every reader and writer, retried
// while another program holds it for a moment; a folder is told as such.
Error OpenForReading(const std::wstring& name, Handle& h);

// Whether an error is one another program causes for a moment (a virus scanner or an indexer opening
// the file) or for as long as it keeps the file open (a spreadsheet): worth a few retries.
bool IsSharingError(DWORD code);
// Waits a little longer at each `attempt` (0, 1, ...); false once the attempts are used up.
bool WaitBeforeRetry(int attempt);

}  // namespace jumelor::os
