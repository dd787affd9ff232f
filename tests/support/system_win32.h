// What the tests on Windows share beyond system.h.
#pragma once

#include "os/win32/win32.h"

namespace jumelor::test {

// UTF-8 as the UTF-16 of the system's wide calls, and back.
using os::Narrow;
using os::Wide;

}  // namespace jumelor::test
