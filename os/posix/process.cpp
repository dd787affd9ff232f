// The running program on POSIX: its own path, its environment, its start.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "os/os.h"

namespace jumelor::os {

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n > 0) return std::string(buf.data(), static_cast<std::size_t>(n));
  return {};
}

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

ProcessUsage CurrentProcessUsage() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return {static_cast<std::uint64_t>(usage.ru_maxrss) * 1024,
          static_cast<std::uint64_t>(usage.ru_minflt) + static_cast<std::uint64_t>(usage.ru_majflt),
          seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

void PrepareCommandLineProcess(const std::vector<std::string>& args) {
  // A closed pipe on standard output is an error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);

  // A run builds its tables once and keeps them to the end: some 2.5 bytes of memory per input byte,
  // first touched page by page. Taken from a heap on transparent huge pages that grows 16 MB at a time,
  // the tables of 100,000 students cost some 6,000 page faults instead of 24,000, and a third of the
  // CPU time less on a virtual machine. Blocks from 4 MB up (whole files, the merge's own large blocks)
  // keep their separate mappings: freed, they go back to the system at once instead of staying in the
  // heap as holes that would raise the peak by a fifth. glibc reads these settings only when the process
  // starts, hence the restart.
  if (std::getenv("GLIBC_TUNABLES") != nullptr) return;
  if (::setenv("GLIBC_TUNABLES",
               "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=4194304:glibc.malloc.top_pad=16777216",
               1) != 0)
    return;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace jumelor::os
