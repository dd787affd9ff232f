// Work shared among the processor's cores: a big text is read, decoded and cut in pieces at once. Each
// piece is a thread's own; the caller puts the pieces' results together in order, so the outcome is the
// same whatever the number of pieces.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace jumelor {

// How a big task is cut into pieces.
struct TPieces {
  std::size_t Parts = 0;               // pieces at most; 0: one per hardware thread of the processor
  std::size_t MinBytes = 1u << 20;     // smallest piece worth a thread of its own

  // The number of pieces for `bytes` of work: at least 1.
  std::size_t For(std::size_t bytes) const noexcept;
};

// The processor's hardware threads, at least 1 (at most 16; at most N with JUMELOR_COEURS=N set).
std::size_t HardwareThreads() noexcept;

// Runs work(0) .. work(parts - 1) at once, each on a thread of its own (the last on the caller's), and
// returns when all are done. An exception in one of them is thrown again here (the lowest piece's).
void InParallel(std::size_t parts, const std::function<void(std::size_t)>& work);

// One task run on another thread while the caller goes on: a writer makes its next round of pieces while
// the caller writes the last one out. Wait() before reading what the task fills (it throws again the
// task's exception); the destructor waits too. One task at a time.
class TBackground {
public:
  TBackground() = default;
  TBackground(const TBackground&) = delete;
  TBackground& operator=(const TBackground&) = delete;
  ~TBackground();
  // Waits for the task before, then starts `task` (here, when no thread can be had).
  void Start(std::function<void()> task);
  bool Started() const noexcept { return state_ != nullptr; }
  void Wait();

private:
  struct TState;
  std::shared_ptr<TState> state_;
};

}  // namespace jumelor
