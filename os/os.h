// Everything Jumelor asks of the operating system, behind one header: files, memory, the system's code
// page and its comparison, the console, the program's own path and its environment.
//
// One implementation per system, file for file: os/posix/ (Linux) and os/win32/ (Windows). Nothing above
// this layer includes a system header or tests which system it runs on.
//
// Texts crossing this header are UTF-8, file names included: on Windows they become UTF-16 at each
// system call and come back as UTF-8. On POSIX a file name is passed through as the bytes it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jumelor::os {

// --- Errors --------------------------------------------------------------------------------------------

// What went wrong, as far as the user's remedy is concerned. Each side maps its own codes onto these.
enum class ErrorKind {
  None,
  NotFound,       // no such file, or a folder of its path is missing
  NotADirectory,  // a part of the path is a file, not a folder
  AccessDenied,
  IsADirectory,
  InUse,          // another program holds the file (Windows: a sharing or lock violation, e.g. Excel)
  NoSpace,
  QuotaExceeded,
  ReadOnly,       // the medium is read-only
  IoError,
  NameTooLong,
  BadName,        // a name the system refuses (invalid characters, not valid UTF-8 on Windows)
  NoMemory,
  TooBig,         // past a file-size limit
  TooManyOpen,
  NoReader,       // a pipe nobody reads
  BrokenPipe,     // the program reading a pipe has ended
  Other,
};

struct Error {
  ErrorKind Kind = ErrorKind::None;
  long Code = 0;           // the system's own code: errno, or GetLastError()
  std::string SystemText;  // the system's own words for it, UTF-8, one line; may be empty

  explicit operator bool() const { return Kind != ErrorKind::None; }
};

// --- Files ---------------------------------------------------------------------------------------------

// Reads every byte of the file at `path` into `bytes` (replacing what it held). The file is opened so that
// other programs may go on reading and writing it: an export open in a spreadsheet still loads. A named
// pipe with no writer reads as empty instead of waiting. A big file's buffer is advised to large pages.
Error ReadWholeFile(const std::string& path, std::string& bytes);

// A file open for reading, as ReadWholeFile opens it, read into memory the caller provides: a whole
// file's text is read straight into the buffer that becomes the text, by several threads at once. (A
// private copy, never a mapping: another program changing or cutting the file while it is read cannot
// change what was read, nor stop the program.) Closed with the object.
class InputFile {
public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` for reading, as ReadWholeFile does.
  Error Open(const std::string& path);
  // The size of a regular file when it was opened; -1 for a pipe or a device, read until it ends.
  std::int64_t Size() const noexcept { return size_; }
  // Reads up to `n` bytes at `offset` of a regular file into `into`; `got` tells how many, fewer only
  // where the file ends. Several threads may read one file at once.
  Error ReadAt(std::uint64_t offset, char* into, std::size_t n, std::size_t& got) const;
  // Reads up to `n` bytes from where the previous Read stopped (any kind of file); `got` is 0 at the end.
  Error Read(char* into, std::size_t n, std::size_t& got);

private:
  std::intptr_t handle_ = -1;  // the system's own: a descriptor, or a HANDLE
  std::int64_t size_ = -1;
};

// Replaces the file at `path` by the pieces `next` hands over (an empty piece ends them): written to a
// hidden temporary file in the same folder, flushed to the disk, then renamed over the target, so the
// target is either left as it was or holds every piece. A device, a pipe or a socket is written in place
// instead. A symbolic link stays and its target is replaced. Temporary files left beside the target by
// earlier runs that ended while writing are removed first (never one a running program still writes).
// `next` may throw std::bad_alloc: that fails like a write (ErrorKind::NoMemory).
Error WriteFileAtomically(const std::string& path, const std::function<std::string_view()>& next);

// Whether `a` and `b` name the same file, whatever the paths look like: the same file by identity when
// it exists (device and inode; volume and file index), otherwise the same name in the same folder.
bool SameFile(const std::string& a, const std::string& b);

// Creates a new folder of a name no other has, `prefix` followed by random letters, inside `parent`, and
// answers its path in `created`.
Error CreateUniqueFolder(const std::string& parent, const std::string& prefix, std::string& created);

// True when a file or folder of that name exists.
bool Exists(const std::string& path);

// Whether file names travel through the program as UTF-8 (Windows, where each call converts them to
// UTF-16), rather than as the bytes the file system holds, read in the locale's encoding (POSIX).
bool FileNamesAreUtf8();

// The path cut after its last separator ("/" on POSIX; "\", "/" and ":" on Windows): the folder part,
// separator included, or "" when there is none.
std::string FolderOf(const std::string& path);
// The separator this system writes between a folder and a name.
char PathSeparator();

// --- Memory --------------------------------------------------------------------------------------------

// Asks the system to back [p, p + n) with large pages before it is first touched (a fault per 4 KiB costs
// more than reading a file on a virtual machine). Only advice: does nothing for small ranges or where the
// system cannot.
void AdviseLargePages(const void* p, std::size_t n) noexcept;

// Granularity of the large blocks below (2 MiB on Linux).
std::size_t LargePageSize() noexcept;

// A block of `bytes` (a multiple of LargePageSize()) aligned on LargePageSize() and advised as above;
// nullptr when memory is short. Its content is undefined. Freed by FreeLarge with the same size. A side
// may keep freed blocks (a bounded amount) and hand their pages to the blocks asked for next (Linux: moved
// in place with mremap), so that memory a step frees serves the next steps without the system zeroing
// fresh pages again; another side may simply give them back.
void* AllocateLarge(std::size_t bytes) noexcept;
void FreeLarge(void* p, std::size_t bytes) noexcept;
// Gives back to the system the freed blocks a side keeps: when the program is about to wait (for the
// user, say) rather than ask for more.
void GiveBackKeptMemory() noexcept;

// --- Code pages and comparison -------------------------------------------------------------------------

// The name of the system's 8-bit text encoding, as the system gives it. POSIX: the codeset of the locale
// the environment chooses (LC_ALL, LC_CTYPE, LANG), such as "UTF-8", "ISO-8859-15" or "ANSI_X3.4-1968".
// Windows: "CP" and the number of the active ANSI code page (GetACP), such as "CP1252"; "UTF-8" for 65001.
std::string SystemCodeset();

// The character of every byte of the 8-bit code page `codePage`, from the system's own conversion; a byte
// the code page leaves undefined gives U+FFFD. False when the system does not know the code page or it
// is not an 8-bit one (then `table` is unspecified).
bool SingleByteTable(int codePage, char32_t (&table)[256]);

// Unicode simple case folding of one character (used where a comparison is made character by character).
char32_t FoldCase(char32_t c);

// Unicode canonical decomposition (NFD) of one character: "é" gives "e" and U+0301. A character without
// decomposition gives itself.
std::u32string Decompose(char32_t c);

// Whether the system has its own case-insensitive comparison for the user's locale, which the list
// lookup then follows to the letter (Windows: CompareStringA with NORM_IGNORECASE). Without one (POSIX),
// the lookup compares character by character, each by FoldCase.
bool HasSystemComparison();
// The system's comparison of two texts of the 8-bit code page `codePage` (65001: UTF-8), without regard to
// letter case: true when it finds them equal. Only where HasSystemComparison().
bool SystemSameText(int codePage, std::string_view a, std::string_view b);
// A key such that SystemSameText(a, b) exactly when the keys of a and b are equal (Windows: the sort key
// LCMapString gives for the same flags). Only where HasSystemComparison().
std::string SystemTextKey(int codePage, std::string_view text);
// Where the system's keys of plain ASCII texts are simple enough to be made without asking it: a text made
// only of characters marked Simple has for key their two Weight bytes each, in order, then Suffix.
struct TAsciiKeys {
  std::array<bool, 128> Simple{};
  std::array<std::array<char, 2>, 128> Weight{};
  std::string Suffix;  // the key of the empty text

  // Whether every byte of `text` is a character marked Simple.
  bool Covers(std::string_view text) const noexcept {
    for (char ch : text) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 128 || !Simple[b]) return false;
    }
    return true;
  }
  // The key of a covered text, written at `out` (2 * text.size() + Suffix.size() bytes); answers its end.
  char* KeyInto(std::string_view text, char* out) const noexcept {
    for (char ch : text) {
      const std::array<char, 2>& w = Weight[static_cast<unsigned char>(ch)];
      *out++ = w[0];
      *out++ = w[1];
    }
    for (char ch : Suffix) *out++ = ch;
    return out;
  }
  // Whether two covered texts have the same key.
  bool SameKey(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (Weight[static_cast<unsigned char>(a[i])] != Weight[static_cast<unsigned char>(b[i])]) return false;
    return true;
  }
};
// Those of the system's comparison for `codePage`, or nullptr when it has none or they are not so simple.
const TAsciiKeys* SystemAsciiKeys(int codePage);

// --- Console and standard streams ----------------------------------------------------------------------

enum class Stream { Out, Err };

// True when the stream is an interactive terminal or console (progress is shown only there).
bool IsTerminal(Stream s);
// How messages reach a stream.
enum class MessageEncoding {
  SystemCodePage,  // bytes in the system code page (POSIX: terminals and pipes read the locale's encoding)
  Utf8,            // bytes in UTF-8 (Windows: a pipe or a file)
  Characters,      // characters through WriteText (Windows: a console, whatever its code page)
};
MessageEncoding MessageEncodingOf(Stream s);
// Writes UTF-8 text to a console as characters it shows whatever its code page (Windows: WriteConsoleW).
// Elsewhere the same as WriteBytes.
Error WriteText(Stream s, std::string_view utf8);
// Writes bytes unchanged (no CR LF translation) and flushes them.
Error WriteBytes(Stream s, std::string_view bytes);
// Whether the console understands the terminal escape "ESC [ K" (erase to the end of the line).
bool ConsoleErasesLine(Stream s);

// --- Process -------------------------------------------------------------------------------------------

// What the running process has cost the system so far, as the benchmarks report it.
struct ProcessUsage {
  std::uint64_t PeakResidentBytes = 0;  // the most memory it has held at once
  std::uint64_t PageFaults = 0;         // pages the system had to map in (on a virtual machine, each costs)
  double CpuSeconds = 0;                // processor time of all its threads, user and system
};
ProcessUsage CurrentProcessUsage();

// The full path of the running program's own file.
std::string ExecutablePath();
// The value of an environment variable, if set.
std::optional<std::string> GetEnv(const std::string& name);

// Prepares a command-line process: a closed pipe on standard output becomes a write error to report
// instead of a silent death, standard streams carry bytes unchanged. On Linux it also re-runs the program
// once with the allocator settings of a large batch run, unless GLIBC_TUNABLES is already set.
void PrepareCommandLineProcess(const std::vector<std::string>& args);

// The entry point of a command-line program built on this layer: the system's own entry point (main, or
// wmain on Windows, which receives the arguments as UTF-16) calls it with the arguments in UTF-8.
int ProgramMain(const std::vector<std::string>& args);

}  // namespace jumelor::os
