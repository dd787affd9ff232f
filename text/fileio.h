// Whole-file reading and crash-safe whole-file writing, with errors that name the file.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/os.h"

namespace jumelor {

// A file could not be opened, read, created, written or replaced.
// what() is a French sentence ready to show; Path is the file concerned, Cause what the system said.
class EFileError : public std::runtime_error {
public:
  EFileError(std::string path, os::Error cause, const std::string& message);
  std::string Path;
  os::Error Cause;
};

class CodePage;

// e.what() with its file name shown as FileNameForMessage shows it (well-formed UTF-8).
std::string FileErrorMessage(const EFileError& e, const CodePage& cp);

// The cause of a failure as the end of a French sentence ("accès refusé"), with the system's own words
// after it where it has some.
std::string FrenchReason(const os::Error& e);

// Reads every byte of the file at `path`. Other programs may read and write it meanwhile.
// Throws EFileError when the file cannot be opened or read (missing, a folder, refused, I/O error).
std::string ReadWholeFile(const std::string& path);
// Throws the EFileError ReadWholeFile throws for the failure `e` of reading `path`.
[[noreturn]] void ThrowReadError(const std::string& path, const os::Error& e);

// Replaces the file at `path` by exactly `bytes`: written to a temporary file in the same folder,
// flushed, then renamed over the target, so the target is either left as it was or holds all of `bytes`.
// Throws EFileError naming `path` on any failure (the temporary file is then removed).
void WriteWholeFileAtomically(const std::string& path, std::string_view bytes);
// The same, with the bytes handed over piece by piece: `next` answers each following piece, and an
// empty one once there are no more. A big file is thus written without being held whole in memory.
void WriteWholeFileAtomically(const std::string& path, const std::function<std::string_view()>& next);

}  // namespace jumelor
