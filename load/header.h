// Locating the configured columns in a file's header: which field of every data line feeds which list,
// or why the header cannot be read (a name missing, a field-name list too short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "load/load.h"
#include "load/tables.h"

namespace jumelor {

class CodePage;

// How the configured fields lie in every data line.
struct TLayout {
  std::size_t Used = 0;                  // fields cut from each line: up to the last configured one
  std::vector<int> ListOf;               // for each of those fields, the list it feeds (1-based), or 0
  std::size_t Required = 0;              // fields a line must hold for every required list to be fed
  std::vector<std::int32_t> Position;    // of each list cut, its field (the column index), or -1
  int Fields = 0;                        // N: lists 1..N-1 are required
  std::vector<int> Optional;             // the lists a line may leave empty: N and the extra fields
  int Cut = 0;                           // lists cut: N, or N and the extra ones
};

// Finds the configured names in the header: the column index and the layout of the data lines, or the
// failure (a name missing, a field-name list too short).
TLoadStatus ReadHeader(std::string_view header, const TInputState& state, const CodePage& cp, TColumnIndex& index,
                       TLayout& layout, int& field);

}  // namespace jumelor
