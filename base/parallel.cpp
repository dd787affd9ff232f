#include "base/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "os/os.h"

namespace jumelor {

namespace {

// Threads kept for the next piece of work. Starting a thread costs a few milliseconds and some hundred
// fresh pages under Wine (a fifth of a millisecond here on Linux), and writing one merged file hands out
// pieces some sixty times. A thread that ends its piece waits for the next one; a piece that finds no
// thread waiting (the first ones, or a piece that itself works in parallel) gets a new one. They are
// never stopped: they wait, holding nothing, until the process ends. (A child made by fork without exec
// has none of them and must not work in parallel.)
class TThreadCache {
public:
  static TThreadCache& Get() {
    static TThreadCache* const cache = new TThreadCache;
    return *cache;
  }

  // Runs `task` on a waiting thread or a new one, then `after` once that thread waits again (so that a
  // caller told by `after` finds it waiting); throws when no thread can be had.
  void Run(std::function<void()> task, std::function<void()> after) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      TWorker* const w = idle_.back();
      idle_.pop_back();
      w->Task = std::move(task);
      w->After = std::move(after);
      w->Wake.notify_one();
      return;
    }
    lock.unlock();
    auto w = std::make_unique<TWorker>();
    w->Task = std::move(task);
    w->After = std::move(after);
    std::thread([this, w = w.get()] { Serve(w); }).detach();
    w.release();  // now the thread's own, for good
  }

private:
  struct TWorker {
    std::condition_variable Wake;
    std::function<void()> Task;  // empty while the thread waits
    std::function<void()> After;
  };

  void Serve(TWorker* w) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      w->Wake.wait(lock, [w] { return static_cast<bool>(w->Task); });
      std::function<void()> task = std::move(w->Task), after = std::move(w->After);
      w->Task = nullptr;
      w->After = nullptr;
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      idle_.push_back(w);
      lock.unlock();
      after();
      after = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::vector<TWorker*> idle_;
};

}  // namespace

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
  std::mutex mutex;
  std::condition_variable done;
  std::size_t running = parts - 1;  // pieces not yet ended on other threads
  const auto ended = [&] {
    // Told under the lock, so that this call's waiting cannot end, and its state go, before it is told.
    const std::lock_guard<std::mutex> lock(mutex);
    if (--running == 0) done.notify_one();
  };
  std::size_t started = 0;
  try {
    for (; started + 1 < parts; ++started)
      TThreadCache::Get().Run([&run, part = started] { run(part); }, ended);
  } catch (...) {
    // No thread to be had: the pieces not started run here, one after the other.
    for (std::size_t part = started; part + 1 < parts; ++part) {
      run(part);
      ended();
    }
  }
  run(parts - 1);
  {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return running == 0; });
  }
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

struct TBackground::TState {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Ended = false;
  std::exception_ptr Failed;
};

TBackground::~TBackground() {
  try {
    Wait();
  } catch (...) {
    // Nobody asked for the task's outcome any more.
  }
}

void TBackground::Start(std::function<void()> task) {
  Wait();
  auto state = std::make_shared<TState>();
  const auto run = [state, task = std::move(task)] {
    try {
      task();
    } catch (...) {
      state->Failed = std::current_exception();
    }
  };
  const auto ended = [state] {
    const std::lock_guard<std::mutex> lock(state->Mutex);
    state->Ended = true;
    state->Done.notify_all();
  };
  try {
    TThreadCache::Get().Run(run, ended);
  } catch (...) {
    run();
    ended();
  }
  state_ = std::move(state);
}

void TBackground::Wait() {
  if (!state_) return;
  const std::shared_ptr<TState> state = std::move(state_);
  {
    std::unique_lock<std::mutex> lock(state->Mutex);
    state->Done.wait(lock, [&] { return state->Ended; });
  }
  if (state->Failed) std::rethrow_exception(state->Failed);
}

}  // namespace jumelor
