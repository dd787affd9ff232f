// The entry point of a command-line program: its arguments as they come, bytes of the locale's encoding.
#include <string>
#include <vector>

#include "os/os.h"

int main(int argc, char** argv) {
  return jumelor::os::ProgramMain(std::vector<std::string>(argv, argv + argc));
}
