// Whole files decoded by the string road, for the tests and benchmarks that set it beside the loads'.
#pragma once

#include <cstddef>
#include <string>

namespace jumelor {

class CodePage;

// The text of the file at `path` in the code page `cp`: DecodeToCodePage of its bytes, so byte for
// byte what a fresh TCharEncStream filled from the file, GetUtf8Text and Utf8ToSystemCodePage give.
// Throws EFileError when the file cannot be read.
std::string LoadTextInCodePage(const std::string& path, const CodePage& cp);

// The same text as TTextReader gives it in pieces of `piece` bytes, put end to end (a fresh start drops
// what came before; `again` counts them). Each piece is asked for a few bytes into the buffer, whose
// bytes before it must stay as they are. Throws EFileError.
std::string ReadTextInPieces(const std::string& path, const CodePage& cp, std::size_t piece, int* again = nullptr);

}  // namespace jumelor
