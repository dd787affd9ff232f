#include "cli/tuning.h"

#include <unistd.h>

#include <cstdlib>

namespace jumelor {

void RestartWithBatchAllocator(char** argv) {
  // A run builds its tables once and keeps them to the end: some 2.5 bytes of memory per input byte,
  // first touched page by page. Taken from a heap on transparent huge pages that grows 16 MB at a time,
  // the tables of 100,000 students cost some 6,000 page faults instead of 24,000, and a third of the
  // CPU time less on a virtual machine. Blocks from 4 MB up (whole files, the merge's own huge-page arrays) keep their separate
  // mappings: freed, they go back to the system at once instead of staying in the heap as holes that
  // would raise the peak by a fifth. glibc reads these settings only when the process starts, hence the
  // restart.
  if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
  if (setenv("GLIBC_TUNABLES",
             "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=4194304:glibc.malloc.top_pad=16777216",
             1) != 0)
    return;
  execv("/proc/self/exe", argv);
  unsetenv("GLIBC_TUNABLES");
}

}  // namespace jumelor
