// Files on Windows: shared reads, crash-safe replacement, identity. Every name is UTF-8 up to here and
// UTF-16 at each call, through the wide functions only.
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "os/readtoend.h"
#include "os/win32/win32.h"

namespace jumelor::os {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool StartsWith(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A name of the "\\.\" space: NUL, CON, a named pipe, a raw device. Never a file to replace.
bool IsDeviceName(std::wstring_view full) { return StartsWith(full, L"\\\\.\\"); }

std::size_t LastSeparator(std::wstring_view full) { return full.find_last_of(L"\\/"); }

// Writes every piece `next` hands over to `h`; answers ERROR_SUCCESS or the failure's code. A piece that
// cannot be made (no memory left) fails like a write.
DWORD WriteAll(HANDLE h, const std::function<std::string_view()>& next) {
  try {
    for (std::string_view piece = next(); !piece.empty(); piece = next()) {
      while (!piece.empty()) {
        // A megabyte a call, as on Linux: the system's cache takes a long write less well than many short.
        const DWORD chunk = piece.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(piece.size());
        DWORD written = 0;
        if (!::WriteFile(h, piece.data(), chunk, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        piece.remove_prefix(written);
      }
    }
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return ERROR_SUCCESS;
}

// Temporary files are named ".NAME.XXXXXX" beside the file NAME they will replace, as on every system.
constexpr std::size_t kTempSuffix = 6;

bool IsTempNameOf(std::wstring_view entry, std::wstring_view base) {
  if (entry.size() != base.size() + 2 + kTempSuffix || entry[0] != L'.' || entry.substr(1, base.size()) != base ||
      entry[1 + base.size()] != L'.')
    return false;
  for (wchar_t ch : entry.substr(base.size() + 2)) {
    const bool alnum = (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
    if (!alnum) return false;
  }
  return true;
}

std::wstring TempSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  std::uint64_t x = static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{::GetCurrentProcessId()} << 40) ^
                    (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  // splitmix64's finish, so neighbouring counts give unrelated names.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  static constexpr wchar_t kAlnum[] = L"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::wstring s;
  for (std::size_t i = 0; i < kTempSuffix; ++i, x /= 62) s += kAlnum[x % 62];
  return s;
}

// A run writing a temporary file keeps it open without letting others delete it, until the file is
// renamed; a run that ended while writing (killed, power cut) left its file closed. So deleting every
// leftover of `base` in `folder` removes exactly those of ended runs.
void RemoveLeftovers(const std::wstring& folder, const std::wstring& base) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = folder + L"." + base + L".*";
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!IsTempNameOf(found.cFileName, base)) continue;
    ::DeleteFileW((folder + found.cFileName).c_str());
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

// The file a symbolic link leads to, so replacing the file keeps the link; the path itself otherwise.
std::wstring Target(const std::wstring& path) {
  const DWORD attrs = ::GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  Handle h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.Valid()) return path;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h.Get(), final.data(), static_cast<DWORD>(final.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return path;
    if (n < final.size()) {
      final.resize(n);
      return final;
    }
    final.resize(n + 1);
  }
}

// Whether another program holds the existing file `path` open so that it cannot be replaced (a
// spreadsheet keeps the file it shows open that way).
bool HeldByAnother(const std::wstring& path) {
  Handle h(::CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
  return !h.Valid() && IsSharingError(::GetLastError());
}

Error WriteInPlace(const std::wstring& device, const std::function<std::string_view()>& next) {
  Handle h(::CreateFileW(device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) return Win32Error(::GetLastError());
  if (const DWORD failed = WriteAll(h.Get(), next); failed != ERROR_SUCCESS) return Win32Error(failed);
  return {};
}

// The system's own form of a full path, as a rename through a handle takes it: a bare name would be
// read in the file's folder by Windows but in the working folder by Wine.
std::wstring NtPath(const std::wstring& full) {
  if (StartsWith(full, L"\\\\?\\")) return L"\\??\\" + full.substr(4);
  if (StartsWith(full, L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// Renames the open file `h` to the full path `name`, replacing a file of that name.
bool RenameOver(HANDLE h, const std::wstring& name) {
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(bytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
  return ::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(bytes)) != 0;
}

void DeleteOnClose(HANDLE h) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  ::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info);
}

// The volume and file index of an existing file or folder.
struct Identity {
  DWORD Volume = 0;
  DWORD IndexHigh = 0;
  DWORD IndexLow = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::wstring& path) {
  Handle h(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.Valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.Get(), &info)) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The error of a path that could not be opened. Windows says "path not found" also when a part of the
// path is a file: the nearest part that exists tells which.
Error PathError(DWORD code, const std::wstring& path) {
  if (code == ERROR_PATH_NOT_FOUND) {
    for (std::size_t cut = LastSeparator(path); cut != std::wstring::npos && cut > 0;
         cut = LastSeparator(std::wstring_view(path).substr(0, cut))) {
      const DWORD attrs = ::GetFileAttributesW(path.substr(0, cut).c_str());
      if (attrs == INVALID_FILE_ATTRIBUTES) continue;
      if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) return Error{ErrorKind::NotADirectory, static_cast<long>(code), {}};
      break;
    }
  }
  return Win32Error(code);
}

}  // namespace

std::optional<std::wstring> SystemPath(const std::string& path, Error& error) {
  std::optional<std::wstring> wide = WideName(path);
  if (!wide) {
    error = BadNameError();
    return std::nullopt;
  }
  if (wide->empty()) {
    error = Win32Error(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (StartsWith(*wide, L"\\\\?\\")) return wide;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      error = Win32Error(::GetLastError());
      return std::nullopt;
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n + 1);
  }
  // Folders are limited to 248 characters without the prefix, files to 260.
  if (full.size() < MAX_PATH - 12 || IsDeviceName(full)) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

Error OpenForReading(const std::wstring& name, Handle& h) {
  for (int attempt = 0;; ++attempt) {
    h.Reset(::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (h.Valid()) return {};
    const DWORD code = ::GetLastError();
    if (IsSharingError(code) && WaitBeforeRetry(attempt)) continue;
    // A folder cannot be opened as a file: say so rather than "access denied".
    const DWORD attrs = ::GetFileAttributesW(name.c_str());
    if (code == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return Error{ErrorKind::IsADirectory, static_cast<long>(code), {}};
    return PathError(code, name);
  }
}

Error ReadWholeFile(const std::string& path, std::string& bytes) {
  Error error;
  const std::optional<std::wstring> name = SystemPath(path, error);
  if (!name) return error;

  Handle h;
  if (const Error e = OpenForReading(*name, h)) return e;

  std::size_t expected = 0;
  LARGE_INTEGER size{};
  if (::GetFileType(h.Get()) == FILE_TYPE_DISK && ::GetFileSizeEx(h.Get(), &size))
    expected = static_cast<std::size_t>(size.QuadPart);
  return detail::ReadToEnd(bytes, expected, Win32Error(ERROR_NOT_ENOUGH_MEMORY),
                           [&](char* to, std::size_t room, std::size_t& got) {
                             const DWORD chunk = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
                             DWORD n = 0;
                             got = 0;
                             if (!::ReadFile(h.Get(), to, chunk, &n, nullptr)) {
                               const DWORD code = ::GetLastError();
                               // The writing end of a pipe closed: its end.
                               if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return Error{};
                               return Win32Error(code);
                             }
                             got = n;
                             return Error{};
                           });
}

Error WriteFileAtomically(const std::string& path, const std::function<std::string_view()>& next) {
  Error error;
  const std::optional<std::wstring> named = SystemPath(path, error);
  if (!named) return error;
  // A device has no earlier content to protect and cannot be renamed over: written in place, as a
  // redirection of the command prompt does.
  if (IsDeviceName(*named)) return WriteInPlace(*named, next);

  const std::wstring target = Target(*named);
  const DWORD attrs = ::GetFileAttributesW(target.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Error{ErrorKind::IsADirectory, ERROR_ACCESS_DENIED, {}};

  const std::size_t cut = LastSeparator(target);
  if (cut == std::wstring::npos) return Win32Error(ERROR_INVALID_NAME);
  const std::wstring folder = target.substr(0, cut + 1);
  const std::wstring base = target.substr(cut + 1);
  RemoveLeftovers(folder, base);

  // The file a spreadsheet holds open is reported before anything is written, after a short wait for
  // a scanner that only looks at it.
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    for (int attempt = 0; HeldByAnother(target); ++attempt)
      if (!WaitBeforeRetry(attempt)) return Win32Error(ERROR_SHARING_VIOLATION);
  }

  // Hidden and temporary while written; others may read it but not delete it, which is how the
  // clean-up of another run tells it from a leftover.
  Handle h;
  for (int attempt = 0;; ++attempt) {
    const std::wstring temp = folder + L"." + base + L"." + TempSuffix();
    h.Reset(::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (h.Valid()) break;
    const DWORD code = ::GetLastError();
    if ((code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) && attempt < 16) continue;
    return PathError(code, temp);
  }

  auto failAndRemove = [&](DWORD code) {
    DeleteOnClose(h.Get());
    h.Reset();
    return Win32Error(code);
  };
  if (const DWORD failed = WriteAll(h.Get(), next); failed != ERROR_SUCCESS) return failAndRemove(failed);
  if (!::FlushFileBuffers(h.Get())) return failAndRemove(::GetLastError());
  // Attributes go with the file through the rename: the final file must be neither hidden nor temporary.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(h.Get(), FileBasicInfo, &basic, sizeof basic))
    return failAndRemove(::GetLastError());
  // Renamed through the open file, so no clean-up can take it for a leftover before it has its name.
  for (int attempt = 0; !RenameOver(h.Get(), NtPath(target)); ++attempt) {
    DWORD code = ::GetLastError();
    // Replacing a file another program holds open is refused as "access denied": tell it apart.
    if (code == ERROR_ACCESS_DENIED && HeldByAnother(target)) code = ERROR_SHARING_VIOLATION;
    if (!IsSharingError(code) || !WaitBeforeRetry(attempt)) return failAndRemove(code);
  }
  h.Reset();
  return {};
}

bool SameFile(const std::string& a, const std::string& b) {
  Error ignored;
  const std::optional<std::wstring> fa = SystemPath(a, ignored);
  const std::optional<std::wstring> fb = SystemPath(b, ignored);
  if (!fa || !fb) return false;
  const std::optional<Identity> ia = IdentityOf(*fa);
  const std::optional<Identity> ib = IdentityOf(*fb);
  if (ia || ib) return ia && ib && *ia == *ib;
  // A device (NUL) or a file that does not exist yet: the same name in the same folder; names differing
  // only in letter case are one file here.
  const std::size_t ca = LastSeparator(*fa), cb = LastSeparator(*fb);
  if (ca == std::wstring::npos || cb == std::wstring::npos)
    return SameNameIgnoringCase(*fa, *fb);
  if (!SameNameIgnoringCase(std::wstring_view(*fa).substr(ca + 1), std::wstring_view(*fb).substr(cb + 1)))
    return false;
  const std::wstring folderA = fa->substr(0, ca + 1), folderB = fb->substr(0, cb + 1);
  const std::optional<Identity> da = IdentityOf(folderA), db = IdentityOf(folderB);
  if (da && db) return *da == *db;
  return SameNameIgnoringCase(folderA, folderB);
}

Error CreateUniqueFolder(const std::string& parent, const std::string& prefix, std::string& created) {
  const std::string folder = parent.empty() || parent.find_last_of("\\/") == parent.size() - 1 ? parent : parent + "\\";
  for (int attempt = 0;; ++attempt) {
    const std::string name = folder + prefix + Narrow(TempSuffix());
    Error error;
    const std::optional<std::wstring> wide = SystemPath(name, error);
    if (!wide) return error;
    if (::CreateDirectoryW(wide->c_str(), nullptr)) {
      created = name;
      return {};
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS || attempt == 16) return Win32Error(code);
  }
}

bool FileNamesAreUtf8() { return true; }

bool Exists(const std::string& path) {
  Error ignored;
  const std::optional<std::wstring> name = SystemPath(path, ignored);
  return name && ::GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

char PathSeparator() { return '\\'; }

}  // namespace jumelor::os
