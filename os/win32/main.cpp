// The entry point of a command-line program: its arguments arrive in UTF-16 and go on in UTF-8.
#include <string>
#include <vector>

#include "os/win32/win32.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(jumelor::os::Narrow(argv[i]));
  return jumelor::os::ProgramMain(args);
}
