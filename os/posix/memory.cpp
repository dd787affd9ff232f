// Large blocks on Linux: transparent huge pages, asked for before the first touch.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "os/os.h"

namespace jumelor::os {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void AdviseLargePages(const void* p, std::size_t n) noexcept {
#ifdef MADV_HUGEPAGE
  // Below this, rounding to whole huge pages costs more in zeroed memory than the faults it saves.
  constexpr std::size_t kMin = 4u << 20;
  constexpr std::uintptr_t kPage = 4096;
  if (n < kMin) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kPage - 1);
  // Only advice: refused, the memory simply comes in small pages.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

std::size_t LargePageSize() noexcept { return kHugePage; }

void* AllocateLarge(std::size_t bytes) noexcept {
  void* p = std::aligned_alloc(kHugePage, bytes);
  if (p == nullptr) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void FreeLarge(void* p, std::size_t) noexcept { std::free(p); }

}  // namespace jumelor::os
