#include "text/parallel.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "os/os.h"

namespace jumelor {

std::size_t HardwareThreads() noexcept {
  static const std::size_t threads = [] {
    // JUMELOR_COEURS=N takes N cores at most, to measure what the others bring.
    std::size_t n = std::thread::hardware_concurrency();
    if (const auto asked = os::GetEnv("JUMELOR_COEURS")) {
      const std::size_t wanted = std::strtoul(asked->c_str(), nullptr, 10);
      if (wanted > 0) n = std::min(n == 0 ? wanted : n, wanted);
    }
    return std::clamp<std::size_t>(n, 1, 16);
  }();
  return threads;
}

std::size_t TPieces::For(std::size_t bytes) const noexcept {
  const std::size_t most = Parts == 0 ? HardwareThreads() : Parts;
  const std::size_t worth = MinBytes == 0 ? most : bytes / MinBytes;
  return std::clamp<std::size_t>(std::min(most, worth), 1, most);
}

void InParallel(std::size_t parts, const std::function<void(std::size_t)>& work) {
  if (parts <= 1) {
    if (parts == 1) work(0);
    return;
  }
  std::vector<std::exception_ptr> failed(parts);
  const auto run = [&](std::size_t part) {
    try {
      work(part);
    } catch (...) {
      failed[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  try {
    for (std::size_t part = 0; part + 1 < parts; ++part) threads.emplace_back(run, part);
  } catch (...) {
    // No thread to be had: the pieces not started run here, one after the other.
    for (std::size_t part = threads.size(); part + 1 < parts; ++part) run(part);
  }
  run(parts - 1);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace jumelor
