/*
 * Checks that runInParallel runs each index exactly once, alone or with two callers competing, and
 * stays on the caller's thread when given one. Tasks count their runs in atomics, so a skipped or
 * repeated index shows as 0 or 2.
 */
#include "parallel.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(ParallelTest, EveryTaskRunsOnceWhateverTheThreads) {
  struct Case {
    std::size_t count;
    std::size_t threads;
  };
  // No tasks, then fewer tasks than threads: {3, 8} is cut to 3 threads, and {1, 8} to one, which
  // takes the plain loop.
  for (const Case& c : {Case{0, 4}, Case{1, 8}, Case{3, 8}, Case{1000, 1}, Case{1000, 8}}) {
    std::vector<std::atomic<int>> runs(c.count);
    runInParallel(c.count, c.threads, [&](std::size_t index) { ++runs[index]; });
    for (std::size_t index = 0; index < c.count; ++index) {
      EXPECT_EQ(runs[index], 1) << "task " << index << " of " << c.count << " on " << c.threads;
    }
  }
}

TEST(ParallelTest, CallersAtOnceEachRunAllTheirTasks) {
  // One caller's tasks have the kept threads; the other's run on its own.
  std::vector<std::atomic<int>> first(2000);
  std::vector<std::atomic<int>> second(2000);
  std::thread other([&] {
    runInParallel(second.size(), 8, [&](std::size_t index) { ++second[index]; });
  });
  runInParallel(first.size(), 8, [&](std::size_t index) { ++first[index]; });
  // The second caller's counts are final only after this join.
  other.join();
  for (std::size_t index = 0; index < first.size(); ++index) {
    EXPECT_EQ(first[index], 1);
    EXPECT_EQ(second[index], 1);
  }
}

TEST(ParallelTest, OneThreadIsTheCallers) {
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  runInParallel(50, 1, [&](std::size_t) { elsewhere = elsewhere || std::this_thread::get_id() != caller; });
  EXPECT_FALSE(elsewhere);
  EXPECT_GE(workerThreads(), 1u);
  EXPECT_LE(workerThreads(), 8u);
}

}  // namespace
}  // namespace inkvane
