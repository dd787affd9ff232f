#include "base/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace jumelor {
namespace {

// Every piece runs once, whatever the number of pieces; the lowest failing piece's error comes back,
// and only once every piece has ended.
TEST(InParallel, RunsEveryPieceOnceAndTellsTheLowestFailure) {
  for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{16}}) {
    SCOPED_TRACE(parts);
    std::vector<std::atomic<int>> ran(parts);
    InParallel(parts, [&](std::size_t part) { ++ran[part]; });
    for (const auto& r : ran) EXPECT_EQ(1, r.load());

    if (parts < 2) continue;
    std::atomic<std::size_t> ended{0};
    try {
      InParallel(parts, [&](std::size_t part) {
        ++ended;
        if (part % 2 == 1) throw std::runtime_error(std::to_string(part));
      });
      ADD_FAILURE() << "no error came back";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("1", e.what());
    }
    EXPECT_EQ(parts, ended.load());
  }
}

// A piece may itself work in parallel, as a load does beside another: it never waits for a thread
// that a waiting piece holds.
TEST(InParallel, PiecesMayWorkInParallelThemselves) {
  std::atomic<int> inner{0};
  InParallel(3, [&](std::size_t) {
    InParallel(3, [&](std::size_t) {
      InParallel(2, [&](std::size_t) { ++inner; });
    });
  });
  EXPECT_EQ(18, inner.load());
}

// The threads are kept from one call to the next: a merged file's dozens of rounds start no new ones.
TEST(InParallel, KeepsItsThreadsFromOneCallToTheNext) {
  std::thread::id first;
  InParallel(2, [&](std::size_t part) {
    if (part == 0) first = std::this_thread::get_id();
  });
  for (int round = 0; round < 20; ++round) {
    std::thread::id again;
    InParallel(2, [&](std::size_t part) {
      if (part == 0) again = std::this_thread::get_id();
    });
    EXPECT_EQ(first, again) << round;
  }
  EXPECT_NE(first, std::this_thread::get_id());
}

// A task in the background runs beside the caller, its failure comes back at Wait(), and a writer's
// destruction waits for the round still being made.
TEST(Background, RunsBesideTheCallerAndGivesBackItsFailure) {
  std::atomic<bool> release{false}, ran{false};
  {
    TBackground task;
    EXPECT_FALSE(task.Started());
    task.Start([&] {
      while (!release.load()) std::this_thread::yield();
      ran = true;
    });
    EXPECT_TRUE(task.Started());
    release = true;  // the caller goes on while the task waits for it
    task.Wait();
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(task.Started());

    task.Start([] { throw std::runtime_error("tâche"); });
    try {
      task.Wait();
      ADD_FAILURE() << "no error came back";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ("tâche", e.what());
    }
    task.Wait();  // once given back, the failure is gone
  }
  std::atomic<int> done{0};
  {
    TBackground last;
    last.Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++done;
    });
  }
  EXPECT_EQ(1, done.load());
}

}  // namespace
}  // namespace jumelor
