// One command-line merge, start to end, through the operations the window calls too.
#pragma once

#include <optional>
#include <string>

#include "app/session.h"

namespace jumelor {

class CodePage;
class Console;

struct TRunOptions {
  TMergeKind Kind = TMergeKind::Students;
  std::string Ent;                    // the ENT identifiers file
  std::string Pronote;                // the student or teacher export
  std::string Output;                 // the merged file; "-" for standard output
  std::optional<std::string> Fields;  // folder of the field-name files; default: the program's folder
  std::optional<std::string> Report;  // the review list, when asked for; "-" for standard output
  std::optional<std::string> Accept;  // a review list whose lines marked "oui" complete the merge
  std::string ExeName;                // the program's own file
};

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;  // a field-name file, an input, the output or the report failed
inline constexpr int ExitUsage = 2;

// Refuses outputs that would destroy what the run needs or writes: the merged file and the review list
// naming the same file, or either naming one of the inputs (the ENT file, the export, a field-name
// file), by any path. Answers the French reason to refuse, in UTF-8, or nothing. Checked before
// anything is read or written.
std::optional<std::string> RefusedOutputs(const TRunOptions& options, const CodePage& cp);

// Reads the field-name files, loads the two inputs, merges and writes, with the data in the code page
// `cp`; messages go to `console`. Answers the exit status.
int RunMerge(const TRunOptions& options, Console& console, const CodePage& cp);

}  // namespace jumelor
