// Big buffers for whole files. Internal to text/.
#pragma once

#include <cstddef>
#include <string>

namespace jumelor {

// A string of `n` zero bytes, backed by large pages when big (see os::AdviseLargePages): a 100 MB text
// then faults in fifty times instead of twenty-five thousand.
std::string BigString(std::size_t n);

}  // namespace jumelor
