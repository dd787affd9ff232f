// What the system knows of characters, for the layers above: a character's case folding and canonical
// decomposition, and the weights by which a code page keys plain ASCII texts.
#pragma once

#include <string>

#include "os/os.h"

namespace jumelor {

using TAsciiKeys = os::TAsciiKeys;

// The character `c` compares as, letter case aside.
inline char32_t CaseFolded(char32_t c) { return os::FoldCase(c); }

// The characters `c` decomposes into canonically (itself alone when it does not).
inline std::u32string Decomposed(char32_t c) { return os::Decompose(c); }

}  // namespace jumelor
