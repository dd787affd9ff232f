// Writing many short values one after the other into a buffer, as the merged lines and the review list
// do: most values are a few bytes, and a call to memcpy each costs more than the copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace jumelor {

// Copies `v` to `out` and answers the end. Values up to 16 bytes are copied in at most two overlapping
// moves; `out` needs room for `v` only.
inline char* PutBytes(char* out, std::string_view v) noexcept {
  const char* p = v.data();
  const std::size_t n = v.size();
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else if (n > 0 && n < 4) {
    out[0] = p[0];
    out[n / 2] = p[n / 2];
    out[n - 1] = p[n - 1];
  } else if (n > 16) {
    std::memcpy(out, p, n);
  }
  return out + n;
}

}  // namespace jumelor
