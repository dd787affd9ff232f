#include "base/phases.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "os/os.h"

namespace jumelor::phases {

namespace {

struct Phase {
  std::string Name;
  double Seconds;
  double Cpu;
  std::uint64_t Faults;
};

using Clock = std::chrono::steady_clock;

std::atomic<bool> enabled{false};
std::mutex guard;
std::vector<Phase> done;
Clock::time_point last;
std::uint64_t lastFaults = 0;
double lastCpu = 0;

}  // namespace

void Enable() {
  std::lock_guard<std::mutex> lock(guard);
  done.clear();
  last = Clock::now();
  const os::ProcessUsage usage = os::CurrentProcessUsage();
  lastFaults = usage.PageFaults;
  lastCpu = usage.CpuSeconds;
  enabled = true;
}

bool Enabled() noexcept { return enabled.load(std::memory_order_relaxed); }

void Mark(std::string_view name) {
  if (!Enabled()) return;
  // Taken under the lock, so that marks from several threads follow each other.
  std::lock_guard<std::mutex> lock(guard);
  const Clock::time_point now = Clock::now();
  const os::ProcessUsage usage = os::CurrentProcessUsage();
  done.push_back({std::string(name), std::chrono::duration<double>(now - last).count(), usage.CpuSeconds - lastCpu,
                  usage.PageFaults - lastFaults});
  last = now;
  lastFaults = usage.PageFaults;
  lastCpu = usage.CpuSeconds;
}

std::string Report() {
  std::lock_guard<std::mutex> lock(guard);
  std::string out;
  double total = 0, cpu = 0;
  for (const Phase& p : done) {
    char line[160];
    std::snprintf(line, sizeof line, "%-28s %8.3f s %8.3f s UC %9llu défauts de page\n", p.Name.c_str(), p.Seconds,
                  p.Cpu, static_cast<unsigned long long>(p.Faults));
    out += line;
    total += p.Seconds;
    cpu += p.Cpu;
  }
  char line[100];
  std::snprintf(line, sizeof line, "%-28s %8.3f s %8.3f s UC\n", "total", total, cpu);
  return out + line;
}

}  // namespace jumelor::phases
