#include "text/bigbuffer.h"

#include <cstdlib>

#include "os/os.h"

namespace jumelor {

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;

std::size_t RoundedLarge(std::size_t bytes) {
  const std::size_t page = os::LargePageSize();
  return (bytes + page - 1) / page * page;
}

}  // namespace

std::string BigString(std::size_t n) {
  std::string s;
  s.reserve(n);
  // Comes before resize, whose zeros are the first touch that brings the pages in.
  os::AdviseLargePages(s.data(), n);
  s.resize(n);
  return s;
}

void* AllocateBytes(std::size_t bytes, bool& large) {
  large = bytes >= kLarge;
  // malloc(0) may return null, which would pass for a lack of memory.
  void* p = large ? os::AllocateLarge(RoundedLarge(bytes)) : std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreeBytes(void* p, std::size_t bytes, bool large) noexcept {
  if (p == nullptr) return;
  if (large) os::FreeLarge(p, RoundedLarge(bytes));
  else std::free(p);
}

}  // namespace jumelor
