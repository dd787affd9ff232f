#include "reference/loadtext.h"

#include "text/decode.h"
#include "text/fileio.h"

namespace jumelor {

std::string LoadTextInCodePage(const std::string& path, const CodePage& cp) {
  return DecodeToCodePage(ReadWholeFile(path), cp);
}

}  // namespace jumelor
