// Loading one input into its column table: read and decode the file, locate the configured columns in
// the header, copy them out of every data line.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "load/hint.h"
#include "load/tables.h"
#include "text/decode.h"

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

// How much memory a load may take, and how it reads its file. An entry costs the same whatever its
// length, so a big file of very short lines would need many times its own size: past `FloorBytes`, a
// file whose text and tables would take more than `TimesTheFile` times its size, held as a whole text
// with 4 bytes a line and 2 a field (4 when a line reaches 64 KiB, 8 for a text of 4 GiB or more), is
// refused, and a load whose kept fields and tables outgrow that many times the file stops keeping them.
struct TLoadLimits {
  std::size_t FloorBytes = std::size_t{64} << 20;
  std::size_t TimesTheFile = 3;
  std::size_t PieceBytes = TTextReader::kPieceBytes;  // the file is read, decoded and cut this much at a time
  // The next pieces read and decoded on a thread of their own while the last is cut (with pieces of
  // 1 MiB or more, on a processor of two threads or more); off for loads that already run two at once.
  bool ReadAhead = true;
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

// Loads state.FileName into `state`, keeping of its text only the configured fields of its data lines
// and the number of its lines. On success the line count, column index and column table are replaced
// as a whole and Loaded is set. On any failure nothing of `state` changes but Loaded, which becomes false
// (a missing column, which ends the program, leaves Loaded as it was). On a missing column the start of
// the file is searched for its cause, among others the names of the `others` inputs.
TLoadResult LoadInput(TInputState& state, const CodePage& cp, const TLoadLimits& limits = {},
                      std::span<const TInputState* const> others = {});

// The French message for a failed load, in UTF-8, data text converted from `cp`. A missing column whose
// cause the file shows gets one more sentence, on a line of its own.
std::string LoadMessage(const TLoadResult& result, const TInputState& state, const CodePage& cp);

}  // namespace jumelor
