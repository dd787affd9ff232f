// Why a header lacks the configured names, when the file itself shows it: a workbook or a PDF rather
// than text, another separator, quotes around every name, names further down than the first line, or
// the export of another input. Looked for only once a load has failed on a missing column, and only in
// a bounded start of the file.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "load/tables.h"

namespace jumelor {

class CodePage;

enum class THintKind {
  None,         // nothing recognised: the missing-column message alone
  Workbook,     // a spreadsheet workbook (xlsx, ods: zip; xls: compound file)
  Archive,      // another zip archive
  Pdf,          // a PDF document
  Commas,       // the header holds no ";" but ","
  Tabs,         // the header holds no ";" but tabs
  Quoted,       // every name of the header is between double quotes
  HeaderBelow,  // a later line holds most of the input's names
  OtherInput,   // the header holds the names of another input, and few of this one's
};

struct THeaderHint {
  THintKind Kind = THintKind::None;
  bool Quoted = false;                // Commas, Tabs: the names are between double quotes as well
  std::size_t Line = 0;               // HeaderBelow: 1-based line that holds the names
  const TInputDef* Other = nullptr;  // OtherInput: the input the file belongs to
  bool operator==(const THeaderHint&) const = default;
};

// How much of a file is looked at: its first bytes as stored, for the signatures of binary formats,
// and the start of its decoded text, for the header and the lines below it.
inline constexpr std::size_t HintFileStartBytes = 512;
inline constexpr std::size_t HintTextBytes = std::size_t{64} << 10;

// `fileStart`: the file's first bytes as stored (up to HintFileStartBytes are used); `text`: its text
// in the code page, as the load cut it into lines (up to HintTextBytes are used); `input`: the input
// being loaded, whose names the header lacks; `others`: the other inputs, with their configured names.
THeaderHint DiagnoseHeader(std::string_view fileStart, std::string_view text, const TInputState& input,
                           std::span<const TInputState* const> others, const CodePage& cp);

}  // namespace jumelor
