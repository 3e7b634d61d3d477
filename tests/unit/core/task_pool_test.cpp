// Stopping a pool: the job that runs finishes, the queued ones are dropped (their futures say
// so), and nothing posted later runs. A job tells its own pool from the others, and test
// builds stop work that strays from the pool it names.
#include "core/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>

namespace ql {
namespace {

TEST(TaskPool, StopDropsQueuedJobsAndFinishesTheRunningOne) {
  std::atomic<int> ran{0};
  std::promise<void> release;
  std::promise<void> started;
  std::future<void> running;
  std::future<int> queued;
  {
    TaskPool pool(1, "test-pool");
    running = pool.submit([&, gate = release.get_future().share()] {
      started.set_value();
      gate.wait();
      ++ran;
    });
    started.get_future().wait();
    queued = pool.submit([&] { return ++ran; });
    for (int i = 0; i < 3; ++i) pool.post([&] { ++ran; });
    pool.stop();
    pool.post([&] { ++ran; });
    release.set_value();
  }
  EXPECT_EQ(ran.load(), 1) << "only the job that was running";
  EXPECT_NO_THROW(running.get());
  ASSERT_EQ(queued.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_THROW(queued.get(), std::future_error);
}

TEST(TaskPool, EachWorkerKnowsItsPoolAndStrayWorkEndsTheTestBuild) {
  TaskPool mine(1, "test-mine");
  TaskPool other(1, "test-other");
  EXPECT_FALSE(mine.runs_here()) << "the test's own thread";
  auto seen = mine.submit([&] { return std::pair{mine.runs_here(), other.runs_here()}; });
  EXPECT_EQ(seen.get(), std::pair(true, false));
  mine.submit([&] { expect_pool(mine, "work on its own pool"); }).get();
#if QUORLIN_TEST_HOOKS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(other.submit([&] { expect_pool(mine, "a capture"); }).get(),
               "Quorlin: a capture off its pool");
#endif
}

}  // namespace
}  // namespace ql
