// Windows errors: their kind, their number and the system's own words; texts between UTF-8 and UTF-16.
#include <vector>

#include "os/win32/win32.h"

namespace jumelor::os {

namespace {

// MultiByteToWideChar of the whole text; nullopt when it refuses it (with MB_ERR_INVALID_CHARS, a byte
// that is no character) or when it is too long for one call.
std::optional<std::wstring> ToUtf16(std::string_view text, UINT codePage, DWORD flags) {
  if (text.empty()) return std::wstring();
  if (text.size() > 0x7FFFFFFF) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, flags, text.data(), length, out.data(), n);
  return out;
}

}  // namespace

std::wstring Wide(std::string_view text, UINT codePage) { return ToUtf16(text, codePage, 0).value_or(std::wstring()); }

std::optional<std::wstring> WideName(std::string_view utf8) { return ToUtf16(utf8, CP_UTF8, MB_ERR_INVALID_CHARS); }

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

namespace {

// The system's sentence for `code` in the user's language, on one line, without its final period.
std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `buffer`, hence the cast; the block must go back through LocalFree.
  // FORMAT_MESSAGE_IGNORE_INSERTS leaves marks such as %1 as they are, since no arguments are
  // passed for them.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || buffer == nullptr) return {};
  std::wstring text(buffer, n);
  ::LocalFree(buffer);
  // Line breaks become spaces first so that the trim below can reach the period: "Denied.\r\n"
  // turns into "Denied." and two spaces, and ends as "Denied".
  for (wchar_t& c : text)
    if (c == L'\r' || c == L'\n') c = L' ';
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.')) text.pop_back();
  return Narrow(text);
}

// Not in every set of headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

ErrorKind KindOf(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return ErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY: return ErrorKind::NotFound;
    case ERROR_DIRECTORY: return ErrorKind::NotADirectory;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE:
    case ERROR_NETWORK_ACCESS_DENIED: return ErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DRIVE_LOCKED: return ErrorKind::InUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorKind::NoSpace;
    case kDiskQuotaExceeded: return ErrorKind::QuotaExceeded;
    case ERROR_WRITE_PROTECT: return ErrorKind::ReadOnly;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED: return ErrorKind::IoError;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ErrorKind::NameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_UNICODE_TRANSLATION: return ErrorKind::BadName;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT: return ErrorKind::NoMemory;
    case ERROR_FILE_TOO_LARGE: return ErrorKind::TooBig;
    case ERROR_TOO_MANY_OPEN_FILES: return ErrorKind::TooManyOpen;
    case ERROR_PIPE_NOT_CONNECTED: return ErrorKind::NoReader;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return ErrorKind::BrokenPipe;
    // An unlisted code loses only its kind: Win32Error still passes on its number and sentence.
    default: return ErrorKind::Other;
  }
}

}  // namespace

Error Win32Error(DWORD code) {
  const ErrorKind kind = KindOf(code);
  // Success gives a default Error, without asking the system for its sentence on code 0.
  if (kind == ErrorKind::None) return {};
  return Error{kind, static_cast<long>(code), SystemText(code)};
}

Error BadNameError() { return Error{ErrorKind::BadName, ERROR_NO_UNICODE_TRANSLATION, {}}; }

// Narrower than ErrorKind::InUse: ERROR_DRIVE_LOCKED has that kind too, but is not retried.
bool IsSharingError(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_USER_MAPPED_FILE;
}

bool WaitBeforeRetry(int attempt) {
  // 25, 50, 100 and 200 ms: long enough for a scanner to let go, short enough that a file a spreadsheet
  // keeps open is reported within half a second.
  constexpr int kAttempts = 4;
  // Attempts 0 to 3 sleep, 375 ms in all, and attempt 4 returns false at once, so a caller
  // counting from 0 tries its operation up to five times.
  if (attempt >= kAttempts) return false;
  ::Sleep(25u << attempt);
  return true;
}

}  // namespace jumelor::os
