// Reading a file into memory the caller provides, on Windows: one handle, read at offsets by several
// threads at once (ReadFile with an OVERLAPPED offset on a synchronous handle).
#include "os/win32/win32.h"

namespace jumelor::os {

InputFile::~InputFile() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Error InputFile::Open(const std::string& path) {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  size_ = -1;
  Error error;
  const std::optional<std::wstring> name = SystemPath(path, error);
  if (!name) return error;
  // Opened as ReadWholeFile opens it.
  Handle h;
  if (const Error e = OpenForReading(*name, h)) return e;
  LARGE_INTEGER size{};
  if (::GetFileType(h.Get()) == FILE_TYPE_DISK && ::GetFileSizeEx(h.Get(), &size))
    size_ = static_cast<std::int64_t>(size.QuadPart);
  handle_ = reinterpret_cast<std::intptr_t>(h.Get());
  h.Release();
  return {};
}

Error InputFile::ReadAt(std::uint64_t offset, char* into, std::size_t n, std::size_t& got) const {
  got = 0;
  while (got < n) {
    const std::size_t room = n - got;
    const DWORD chunk = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
    OVERLAPPED at{};
    const std::uint64_t from = offset + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), into + got, chunk, &read, &at)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return Win32Error(code);
    }
    if (read == 0) break;
    got += read;
  }
  return {};
}

Error InputFile::Read(char* into, std::size_t n, std::size_t& got) {
  got = 0;
  const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  DWORD read = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), into, chunk, &read, nullptr)) {
    const DWORD code = ::GetLastError();
    // The writing end of a pipe closed: its end.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return {};
    return Win32Error(code);
  }
  got = read;
  return {};
}

}  // namespace jumelor::os
