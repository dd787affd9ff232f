#include "base/bigbuffer.h"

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
  os::AdviseLargePages(s.data(), n);
  s.resize(n);
  return s;
}

void* AllocateBytes(std::size_t bytes, bool& large) {
  large = bytes >= kLarge;
  void* p = large ? os::AllocateLarge(RoundedLarge(bytes)) : std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void FreeBytes(void* p, std::size_t bytes, bool large) noexcept {
  if (p == nullptr) return;
  if (large) os::FreeLarge(p, RoundedLarge(bytes));
  else std::free(p);
}

std::size_t HugeRounded(std::size_t bytes) noexcept {
  const std::size_t page = os::LargePageSize();
  return bytes < page ? 0 : (bytes + page - 1) / page * page;
}

void* AllocateHuge(std::size_t rounded) noexcept { return os::AllocateLarge(rounded); }

void FreeHuge(void* p, std::size_t rounded) noexcept { os::FreeLarge(p, rounded); }

}  // namespace jumelor
