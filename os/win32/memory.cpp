// Large blocks on Windows: whole regions of the system's own, on its 64 KiB allocation boundaries. The
// large pages of Windows need a privilege ordinary users lack, so the pages stay the usual ones.
#include "os/win32/win32.h"

namespace jumelor::os {

void AdviseLargePages(const void*, std::size_t) noexcept {}

std::size_t LargePageSize() noexcept {
  static const std::size_t granularity = [] {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwAllocationGranularity != 0 ? static_cast<std::size_t>(info.dwAllocationGranularity)
                                             : std::size_t{64} << 10;
  }();
  return granularity;
}

void* AllocateLarge(std::size_t bytes) noexcept {
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeLarge(void* p, std::size_t) noexcept {
  if (p != nullptr) ::VirtualFree(p, 0, MEM_RELEASE);
}

// Nothing is kept: every block went back when freed.
void GiveBackKeptMemory() noexcept {}

}  // namespace jumelor::os
