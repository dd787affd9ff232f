// The text of a file in the system's code page, as the loads read it: byte for byte what the encoding
// stream (text/charencstreams.h) and the conversion to the code page give, with far fewer copies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/codepage.h"
#include "text/parallel.h"
#include "text/textblock.h"

namespace jumelor {

// `bytes` (taken over, not copied) in the code page `cp`: byte for byte what a fresh TCharEncStream
// given the bytes, GetUtf8Text and Utf8ToSystemCodePage give, while holding far fewer copies of the
// text at once.
std::string DecodeToCodePage(std::string bytes, const CodePage& cp);

// The road of the loads: the same text, read straight into the block that becomes the text and decoded
// there, in `pieces` at once when the file is big. Only a text that grows by more than an eighth, and
// UTF-16 or UTF-32 content, takes a second block. Throws EFileError when the file cannot be read (lack
// of memory to hold it included). `stored`, when given, receives the file's first `storedBytes` bytes
// as they are stored (fewer in a shorter file), before they are decoded.
TextBlock LoadTextBlock(const std::string& path, const CodePage& cp, const TPieces& pieces = {},
                        std::string* stored = nullptr, std::size_t storedBytes = 0);
// The same from bytes in memory (copied first).
TextBlock DecodeTextBlock(std::string_view bytes, const CodePage& cp, const TPieces& pieces = {});

}  // namespace jumelor
