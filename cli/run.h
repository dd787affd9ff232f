// One command-line merge, start to end, through the window's own handlers.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace jumelor {

class Console;
class TForm1;

enum class TMergeKind { Students, Teachers };

struct TRunOptions {
  TMergeKind Kind = TMergeKind::Students;
  std::string Ent;                    // the ENT identifiers file
  std::string Pronote;                // the student or teacher export
  std::string Output;                 // the merged file; "-" for standard output
  std::optional<std::string> Fields;  // folder of the field-name files; default: the program's folder
  std::optional<std::string> Report;  // the review list, when asked for; "-" for standard output
  std::string ExeName;                // the program's own file
};

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;  // a field-name file, an input, the output or the report failed
inline constexpr int ExitUsage = 2;

// Refuses outputs that would destroy what the run needs or writes: the merged file and the review list
// naming the same file, or either naming one of the inputs (the ENT file, the export, a field-name
// file), by any path. Answers the French reason to refuse, in UTF-8, or nothing. Checked before
// anything is read or written.
std::optional<std::string> RefusedOutputs(const TRunOptions& options);

// Starts the window's logic, loads the two inputs, merges and writes, as the buttons would; messages
// go to `console`. Answers the exit status. `merge` replaces the merge button's handler (a benchmark
// runs the literal scan through it); by default Button3Click or Button5Click.
int RunMerge(const TRunOptions& options, Console& console,
             const std::function<void(TForm1&)>& merge = nullptr);

}  // namespace jumelor
