// The three field-name files: one expected column name per line, read beside the program's own file.
#pragma once

#include <string>
#include <string_view>

#include "load/tables.h"
#include "text/stringlist.h"

namespace jumelor {

inline constexpr std::string_view EntFieldFile = EntInput.FieldFileName;
inline constexpr std::string_view StudentFieldFile = StudentInput.FieldFileName;
inline constexpr std::string_view TeacherFieldFile = TeacherInput.FieldFileName;

// The program's folder: `exePath` up to and including its last separator (any byte of `separators`);
// empty when it holds none.
std::string ProgramFolder(std::string_view exePath, std::string_view separators);
// The same with this system's separators: only "/" on Linux (so "a:b" is a folder name); "\", "/" and
// ":" on Windows.
std::string ProgramFolder(std::string_view exePath);

// Replaces `list` by the lines of `folder` + `fileName`, bytes unchanged, each folded and trimmed.
// Throws EFileError when the file cannot be opened or read; `list` is then left as it was.
void ReadFieldNameFile(TStringList& list, const std::string& folder, std::string_view fileName);

}  // namespace jumelor
