// Prints the system's text encoding as this process sees it from its locale, then, given a file,
// that file's text as a load brings it into the system's code page (raw bytes).
#include <cstdio>
#include <exception>
#include <string>

#include "reference/loadtext.h"
#include "text/codepage.h"

int main(int argc, char** argv) {
  std::string name = jumelor::SystemTextEncoding();
  std::fwrite(name.data(), 1, name.size(), stdout);
  std::fputc('\n', stdout);
  if (argc > 1) {
    try {
      std::string text = jumelor::LoadTextInCodePage(argv[1], jumelor::SystemCodePage());
      std::fwrite(text.data(), 1, text.size(), stdout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  return 0;
}
