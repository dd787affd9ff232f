// Shared by both sides of the OS layer: a whole stream read into a string that grows as it must.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

#include "os/os.h"

namespace jumelor::os::detail {

// Reads into `bytes` (replacing what it held) until `readSome(buffer, room, got)` reports the end with
// got == 0, or fails. `expected` is the size the system announced (0 when it cannot tell): the buffer
// holds one byte more, so a file that did not grow is read to its end in one go. A file that grows
// while read, or a device without end, gives `outOfMemory` rather than escaping as bad_alloc.
template <class ReadSome>
Error ReadToEnd(std::string& bytes, std::size_t expected, const Error& outOfMemory, ReadSome readSome) {
  // Whether `change` to the buffer got the memory it asked for.
  auto fits = [](auto change) {
    try {
      change();
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
  };
  auto grow = [&](std::size_t size) { return fits([&] { bytes.resize(size); }); };
  if (!fits([&] {
        bytes.clear();
        bytes.shrink_to_fit();
        bytes.reserve(expected + 1);
      }))
    return outOfMemory;
  AdviseLargePages(bytes.data(), expected + 1);
  if (!grow(expected + 1)) return outOfMemory;
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size() && !grow(bytes.size() * 2 + 4096)) return outOfMemory;
    std::size_t n = 0;
    if (const Error e = readSome(bytes.data() + got, bytes.size() - got, n)) return e;
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return {};
}

}  // namespace jumelor::os::detail
