// Big buffers for whole files. Internal to text/.
#pragma once

#include <cstddef>
#include <string>

namespace jumelor {

// Asks the kernel to back [p, p + n) with huge pages before it is first touched. On virtual machines a
// page fault per 4 KiB costs more than reading the file itself; this makes a 100 MB text fault in
// fifty times instead of twenty-five thousand. Does nothing for small buffers or where unsupported.
void AdviseHugePages(const void* p, std::size_t n) noexcept;

// A string of `n` zero bytes, advised as above when big.
std::string BigString(std::size_t n);

}  // namespace jumelor
