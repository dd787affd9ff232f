// What the tests ask of the system they run on, one implementation per system: system_posix.cpp and
// system_win32.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jumelor {
class CodePage;
}

namespace jumelor::test {

struct ProgramRun {
  int Code = -1;    // exit status; on POSIX 128 + the signal that ended it; -1 when it had to be stopped
  std::string Out;  // standard output, byte for byte
  std::string Err;  // standard error, byte for byte
};

struct ProgramOptions {
  std::string Cwd;                    // working folder; empty: the test's own
  std::vector<std::string> Env;       // "NAME=VALUE" set for the run, over the test's own environment
  std::optional<std::string> Stdin;   // a file for standard input; none: an empty input
  std::optional<std::string> Stdout;  // a file for standard output instead of the capture
  int TimeoutSeconds = 120;           // stopped past this, and reported
};

// `utf8` as the system's own encoder writes it in `encoding` ("UTF-16LE", "UTF-16" with a mark in the
// machine's byte order, "UTF-32BE", "WINDOWS-1252", "ISO-8859-15", ...): glibc's iconv on POSIX, the
// system's conversions on Windows. Throws std::runtime_error for an encoding it does not know.
std::string EncodeText(const std::string& utf8, const std::string& encoding);

// While it lives, a save of the existing file `path` by this process fails as a user would meet it: on
// POSIX every write past 64 bytes fails (a file-size limit), part way through the save; on Windows
// another program holds the file open, as a spreadsheet does. Reason() is the part of the French
// message that tells why.
class SaveBlocker {
public:
  explicit SaveBlocker(const std::string& path);
  ~SaveBlocker();
  SaveBlocker(const SaveBlocker&) = delete;
  SaveBlocker& operator=(const SaveBlocker&) = delete;
  const char* Reason() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Locales a program can be run under (ProgramOptions::Env "LC_ALL=..."), the system's code page
// following: a UTF-8 one first, then an 8-bit one where the machine has it. On Windows a program's code
// page is the system's, whatever its environment: "" alone, the tests' own.
std::vector<std::string> ProgramLocales();
// The codeset of the system a program run under `locale` sees ("": this process's own system).
std::string LocaleCodeset(const std::string& locale);

// A locale to run a program under, and the folder of locales compiled for the tests that holds it
// (empty: the system's locales).
struct LocaleRun {
  std::string Name;
  std::string LocPath;
};
// UTF-8, then an 8-bit code page compiled for the tests (fr_FR.ISO-8859-15, glibc's LOCPATH, so it runs
// where the machine has none installed). On Windows, the system's own alone: "".
std::vector<LocaleRun> UnderBothCodePages();

// While it lives, LOCPATH names `dir` for this process (which reads a locale's code page too) and the
// programs it starts. Nothing for an empty `dir`, nor on Windows.
class LocPath {
public:
  explicit LocPath(const std::string& dir);
  ~LocPath();
  LocPath(const LocPath&) = delete;
  LocPath& operator=(const LocPath&) = delete;

private:
  bool set_ = false;
};

// What a program's message (UTF-8) becomes on a standard stream that is a file or a pipe: bytes of the
// code page `cp` on POSIX, UTF-8 on Windows.
std::string MessageBytes(const std::string& utf8, const CodePage& cp);

// Runs `program` with `args` (UTF-8) and waits for it.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const ProgramOptions& o = {});

}  // namespace jumelor::test
