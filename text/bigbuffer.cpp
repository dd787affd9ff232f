#include "text/bigbuffer.h"

#include "os/os.h"

namespace jumelor {

std::string BigString(std::size_t n) {
  std::string s;
  s.reserve(n);
  os::AdviseLargePages(s.data(), n);
  s.resize(n);
  return s;
}

}  // namespace jumelor
