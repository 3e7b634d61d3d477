// Stopping a pool: the job that runs finishes, the queued ones are dropped (their futures say
// so), and nothing posted later runs.
#include "core/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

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

}  // namespace
}  // namespace ql
