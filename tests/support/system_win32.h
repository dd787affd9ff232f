// What the tests on Windows share beyond system.h.
#pragma once

#include <string>
#include <string_view>

namespace jumelor::test {

// UTF-8 as the UTF-16 of the system's wide calls.
std::wstring Wide(std::string_view utf8);

}  // namespace jumelor::test
