#include "cli/tuning.h"

#include <unistd.h>

#include <cstdlib>

namespace jumelor {

void RestartWithBatchAllocator(char** argv) {
  // A run builds its tables once and keeps them to the end: some 2.5 bytes of memory per input byte,
  // first touched page by page. With every block, large ones included, taken from one heap that grows
  // 64 MB at a time on transparent huge pages, the same run takes a few hundred page faults instead of
  // some 30,000, and half the CPU time on a virtual machine. glibc reads these settings only when the
  // process starts, hence the restart.
  if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
  if (setenv("GLIBC_TUNABLES",
             "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=4294967295:glibc.malloc.top_pad=67108864",
             1) != 0)
    return;
  execv("/proc/self/exe", argv);
  unsetenv("GLIBC_TUNABLES");
}

}  // namespace jumelor
