// jumelor-floor: what the machine needs at least for a merge's input and output, with nothing computed:
// reads the input files to their end, a megabyte at a time into one buffer (as cat does), then writes a
// file of the given size and replaces the output with it, flushed to the disk, through the same file
// layer as jumelor-cli. The performance suite times it beside jumelor-cli on the same files.
//
//   jumelor-floor SORTIE OCTETS ENTREE...
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"

int jumelor::os::ProgramMain(const std::vector<std::string>& args) {
  if (args.size() < 4) {
    WriteBytes(Stream::Err, "usage: jumelor-floor SORTIE OCTETS ENTREE...\n");
    return 2;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  std::size_t read = 0;
  for (std::size_t i = 3; i < args.size(); ++i) {
    std::FILE* f = std::fopen(args[i].c_str(), "rb");
    if (f == nullptr) {
      WriteBytes(Stream::Err, "jumelor-floor: cannot open " + args[i] + "\n");
      return 1;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) read += n;
    std::fclose(f);
  }
  // The output's bytes: the last megabyte read, over and over, so that nothing is computed for them.
  std::size_t left = std::strtoull(args[2].c_str(), nullptr, 10);
  const Error e = WriteFileAtomically(args[1], [&]() -> std::string_view {
    const std::size_t n = left < buffer.size() ? left : buffer.size();
    left -= n;
    return {buffer.data(), n};
  });
  if (e) {
    WriteBytes(Stream::Err, "jumelor-floor: cannot write " + args[1] + "\n");
    return 1;
  }
  return read > 0 ? 0 : 1;
}
