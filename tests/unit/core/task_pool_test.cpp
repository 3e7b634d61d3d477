// Stopping a pool: the job that runs finishes, the queued ones are dropped (their futures say
// so), and nothing posted later runs. A job tells its own pool from the others, and test
// builds stop work that strays from the pool it names. A first-lane job goes before the
// queued ones, and a worker kept for that lane starts it while every other worker is busy.
#include "core/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// Holds the workers it is handed to until let go, and tells when they all hold.
class Gate {
 public:
  explicit Gate(int holders) : holders_(holders) {}
  void hold() {
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_ == holders_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int holders_;
  int held_ = 0;
  bool open_ = false;
};

class Order {
 public:
  void add(std::string name) {
    std::lock_guard lock(mutex_);
    names_.push_back(std::move(name));
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

TEST(TaskPool, AFirstLaneJobQueuedAfterOthersRunsNext) {
  Gate gate(1);
  Order order;
  std::vector<std::future<void>> done;
  {
    TaskPool pool(1, "test-lanes");
    done.push_back(pool.submit([&] { gate.hold(); }));
    gate.wait_until_held();
    for (int i = 0; i < 3; ++i)
      done.push_back(pool.submit([&, i] { order.add("queued " + std::to_string(i)); }));
    done.push_back(pool.submit([&] { order.add("first"); }, Lane::first));
    done.push_back(pool.submit([&] { order.add("queued 3"); }));
    gate.open();
    for (auto& job : done) job.get();
  }
  EXPECT_EQ(order.names(),
            (std::vector<std::string>{"first", "queued 0", "queued 1", "queued 2", "queued 3"}));
}

TEST(TaskPool, AReservedWorkerStartsAFirstLaneJobWhileTheOthersAreBusy) {
  Gate gate(2);
  TaskPool pool(2, "test-reserved", 1);
  EXPECT_EQ(pool.size(), 3u);
  auto held_one = pool.submit([&] { gate.hold(); });
  auto held_two = pool.submit([&] { gate.hold(); });
  gate.wait_until_held();
  std::atomic<bool> queued_ran{false};
  auto queued = pool.submit([&] { queued_ran = true; });
  auto first = pool.submit([] { return 42; }, Lane::first);
  const auto status = first.wait_for(std::chrono::seconds(30));
  const bool ran_early = queued_ran.load();
  gate.open();
  ASSERT_EQ(status, std::future_status::ready) << "the first-lane job waited for a busy worker";
  EXPECT_EQ(first.get(), 42);
  EXPECT_FALSE(ran_early) << "a queued-lane job ran on the reserved worker";
  queued.get();
  held_one.get();
  held_two.get();
}

}  // namespace
}  // namespace ql
