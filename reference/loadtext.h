// Whole files decoded by the string road, for the tests and benchmarks that set it beside the loads'.
#pragma once

#include <string>

namespace jumelor {

class CodePage;

// The text of the file at `path` in the code page `cp`: DecodeToCodePage of its bytes, so byte for
// byte what a fresh TCharEncStream filled from the file, GetUtf8Text and Utf8ToSystemCodePage give.
// Throws EFileError when the file cannot be read.
std::string LoadTextInCodePage(const std::string& path, const CodePage& cp);

}  // namespace jumelor
