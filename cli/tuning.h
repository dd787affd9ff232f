// Process start-up settings of the command-line programs.
#pragma once

namespace jumelor {

// Starts the program again, once, with the allocator settings that suit one big batch run, unless the
// user set GLIBC_TUNABLES already. Returns only when it did not restart (settings present, or the
// restart failed: the run then goes on as it is).
void RestartWithBatchAllocator(char** argv);

}  // namespace jumelor
