#include "load/header.h"

#include <algorithm>
#include <limits>
#include <string>

#include "text/codepage.h"
#include "text/fields.h"

namespace jumelor {

TLoadStatus ReadHeader(std::string_view header, const TInputState& state, const CodePage& cp, TColumnIndex& index,
                       TLayout& layout, int& field) {
  const int n = state.Def.N;
  // Each configured name takes the first header entry, from the left, that equals it and that no
  // earlier name has taken; its index is that entry's own position, so names listed out of header
  // order still get their own column. One pass over the header hands each entry to the first name
  // still waiting for an entry of its text, which gives the same columns as looking the names up one
  // after the other, without holding the entries: a header may hold millions of them.
  const std::size_t listed = std::min(state.FieldNames.Count(), static_cast<std::size_t>(n));
  const int extra = state.Def.Extra;
  std::vector<std::string> keys;
  std::vector<int> keyList;  // the list each key feeds
  keys.reserve(listed);
  // Folding a..z changes no case-insensitive key, so the header's entries need no folding of their own.
  for (std::size_t k = 0; k < listed; ++k) {
    keys.push_back(cp.LookupKey(Fold(state.FieldNames[k])));
    keyList.push_back(static_cast<int>(k) + 1);
  }
  // The extra fields come after the others, so that they never take a column one of those needs; an
  // empty line names none (a field-name file may end with a blank line).
  if (listed == static_cast<std::size_t>(n))
    for (int x = 1; x <= extra; ++x) {
      const std::size_t at = static_cast<std::size_t>(n + x - 1);
      if (at >= state.FieldNames.Count() || state.FieldNames[at].empty()) continue;
      keys.push_back(cp.LookupKey(Fold(state.FieldNames[at])));
      keyList.push_back(n + x);
    }
  // An entry many times longer than every name cannot equal one: it is not keyed at all, so that a
  // header of one enormous entry costs no copy of it.
  std::size_t longestName = 0;
  for (std::size_t k = 0; k < listed + static_cast<std::size_t>(extra) && k < state.FieldNames.Count(); ++k)
    longestName = std::max(longestName, state.FieldNames[k].size());
  const std::size_t longestEntry = 4 * longestName + 16;
  std::vector<std::int32_t> position(static_cast<std::size_t>(n + extra) + 1, -1);  // by list
  std::vector<bool> found(keys.size(), false);
  std::size_t waiting = keys.size();
  std::size_t from = 0;
  for (std::int32_t p = 0; waiting > 0; ++p) {
    const std::size_t at = header.find(kFieldSeparator, from);
    const std::string_view entry = Trim(header.substr(from, at == std::string_view::npos ? at : at - from));
    if (entry.size() <= longestEntry) {
      const std::string key = cp.LookupKey(entry);
      for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!found[k] && keys[k] == key) {
          found[k] = true;
          position[static_cast<std::size_t>(keyList[k])] = p;
          --waiting;
          break;
        }
      }
    }
    // Positions past the largest column index cannot be recorded: such entries are never found.
    if (at == std::string_view::npos || p == std::numeric_limits<std::int32_t>::max()) break;
    from = at + 1;
  }
  for (int k = 1; k <= n; ++k) {
    field = k;
    if (static_cast<std::size_t>(k - 1) >= listed) return TLoadStatus::FieldNamesTooShort;
    if (position[static_cast<std::size_t>(k)] < 0) return TLoadStatus::MissingColumn;
    index[k] = position[static_cast<std::size_t>(k)];
  }
  field = 0;
  // The extra fields are cut only when the header holds one of them.
  bool anyExtra = false;
  for (int k = n + 1; k <= n + extra; ++k) anyExtra = anyExtra || position[static_cast<std::size_t>(k)] >= 0;
  layout.Cut = anyExtra ? n + extra : n;

  // Only the fields up to the last one used are cut out of each line, so a line of millions of fields
  // costs nothing beyond its text. A line that ends before them holds exactly the fields cut.
  layout.Fields = n;
  for (int k = 1; k <= layout.Cut; ++k) {
    const std::int32_t at = position[static_cast<std::size_t>(k)];
    layout.Position.push_back(at);
    if (k >= n) layout.Optional.push_back(k);
    if (at < 0) continue;
    layout.Used = std::max(layout.Used, static_cast<std::size_t>(at) + 1);
    if (k < n) layout.Required = std::max(layout.Required, static_cast<std::size_t>(at) + 1);
  }
  layout.ListOf.assign(layout.Used, 0);
  for (int k = 1; k <= layout.Cut; ++k)
    if (const std::int32_t at = position[static_cast<std::size_t>(k)]; at >= 0)
      layout.ListOf[static_cast<std::size_t>(at)] = k;
  return TLoadStatus::Ok;
}

}  // namespace jumelor
