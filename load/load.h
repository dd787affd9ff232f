// Loading one input into its column table: read and decode the file, locate the configured columns in
// the header, copy them out of every data line.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "load/hint.h"
#include "load/tables.h"
#include "text/parallel.h"

namespace jumelor {

class CodePage;

enum class TLoadStatus {
  Ok,
  Unreadable,         // the file could not be opened or read
  NoLine,             // the file holds no line at all, not even a header
  FieldNamesTooShort, // the field-name list holds fewer than N names: ends the program
  MissingColumn,      // a configured name is not in the header: ends the program
  ShortLine,          // a data line lacks a required field
  TooManyLines,       // a big file of lines so short that its tables would outgrow it
};

// How much memory a load may take, and how it shares the work among the cores. An entry costs the same
// whatever its length: 4 bytes in the line list, 2 in each column (4 when a line reaches 64 KiB, 8 in
// every list for a text of 4 GiB or more), so a big file of very short lines would need many times its
// own size: past `FloorBytes`, a file whose text and tables (every configured column filled) would take
// more than `TimesTheFile` times its size is refused before its lines are cut.
struct TLoadLimits {
  std::size_t FloorBytes = std::size_t{64} << 20;
  std::size_t TimesTheFile = 3;
  TPieces Pieces;  // the text is read, decoded and cut in pieces at once: as many as cores, from 1 MiB each
};

struct TLoadResult {
  TLoadStatus Status = TLoadStatus::Ok;
  int Field = 0;      // configured field concerned (1-based), for MissingColumn and ShortLine
  std::size_t Line = 0;  // 1-based line of the file (the header is line 1), for ShortLine
  std::size_t FieldsOnLine = 0;  // how many fields that line holds, for ShortLine
  std::size_t Lines = 0;         // lines of the file, for TooManyLines
  std::size_t Bytes = 0;         // its size after decoding, for TooManyLines
  std::size_t Need = 0;          // the memory its text and tables would take, for TooManyLines
  std::size_t Times = 0;         // how many times its size a load may take, for TooManyLines
  THeaderHint Hint;              // what the file shows of the cause, for MissingColumn
  bool EndsProgram() const {
    return Status == TLoadStatus::FieldNamesTooShort || Status == TLoadStatus::MissingColumn;
  }
};

// Loads state.FileName into `state`. On success the lines, column index and column table are replaced
// as a whole and Loaded is set. On any failure nothing of `state` changes but Loaded, which becomes false
// (a missing column, which ends the program, leaves Loaded as it was). On a missing column the start of
// the file is searched for its cause, among others the names of the `others` inputs.
TLoadResult LoadInput(TInputState& state, const CodePage& cp, const TLoadLimits& limits = {},
                      std::span<const TInputState* const> others = {});

// The French message for a failed load, in UTF-8, data text converted from `cp`. A missing column whose
// cause the file shows gets one more sentence, on a line of its own.
std::string LoadMessage(const TLoadResult& result, const TInputState& state, const CodePage& cp);

}  // namespace jumelor
