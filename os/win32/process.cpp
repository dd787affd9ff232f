// The running program on Windows: its own path, its environment, its start.
#include <io.h>

#include <cstdio>

#include "os/win32/win32.h"

#include <psapi.h>

namespace jumelor::os {

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A full buffer means the path may have been cut: try again with more room.
    if (n < buffer.size()) return Narrow(std::wstring_view(buffer).substr(0, n));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> GetEnv(const std::string& name) {
  const std::optional<std::wstring> wide = WideName(name);
  if (!wide) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) return Narrow(std::wstring_view(value).substr(0, n));
    value.resize(n);
  }
}

ProcessUsage CurrentProcessUsage() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return {};
  ProcessUsage usage{counters.PeakWorkingSetSize, counters.PageFaultCount, 0};
  FILETIME created, exited, kernel, user;
  if (::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    // Both in 100-nanosecond ticks.
    const auto ticks = [](const FILETIME& t) {
      return static_cast<double>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    };
    usage.CpuSeconds = (ticks(kernel) + ticks(user)) / 1e7;
  }
  return usage;
}

void PrepareCommandLineProcess(const std::vector<std::string>&) {
  // The C library's streams would turn LF into CR LF; what the program writes must stay as it is. (Its
  // own writes go to the handles directly; this covers anything else.)
  constexpr int kBinary = 0x8000;  // _O_BINARY
  ::_setmode(::_fileno(stdin), kBinary);
  ::_setmode(::_fileno(stdout), kBinary);
  ::_setmode(::_fileno(stderr), kBinary);
}

}  // namespace jumelor::os
