#include "text/bigbuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace jumelor {

void AdviseHugePages(const void* p, std::size_t n) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t kMin = 4u << 20;
  constexpr std::uintptr_t kPage = 4096;
  if (n < kMin) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

std::string BigString(std::size_t n) {
  std::string s;
  s.reserve(n);
  AdviseHugePages(s.data(), n);
  s.resize(n);
  return s;
}

}  // namespace jumelor
