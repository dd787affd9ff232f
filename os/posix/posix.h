// Shared by the POSIX side of the OS layer only.
#pragma once

#include "os/os.h"

namespace jumelor::os {

// The error of an errno value: its kind, the number, no text of the system's (the French reasons of the
// kinds say it better than strerror in the C locale).
Error ErrnoError(int err);

}  // namespace jumelor::os
