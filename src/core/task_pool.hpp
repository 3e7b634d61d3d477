#pragma once
// A fixed set of worker threads that run queued jobs. The application keeps three: the async
// commands, the recognitions, and the short steps a user's action starts (docs/patterns.md,
// Threads, says which work goes where). Stopping drops what is still queued: on the way out
// nobody waits for those answers.
//
// Jobs go in one of two lanes. A job in the first lane goes before every job queued in the
// other, and a pool may keep workers that take first-lane jobs only, so such a job starts at
// once even while every other worker is busy with a long one (a screenshot's recognition
// while dropped images are recognised).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/lane.hpp"

namespace ql {

class TaskPool {
 public:
  // `threads` workers take jobs of both lanes, first-lane jobs before the others; `reserved`
  // more take first-lane jobs only, so at most `threads` queued-lane jobs run at once.
  TaskPool(std::size_t threads, std::string name, std::size_t reserved = 0);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // A job posted after stop() is dropped.
  void post(std::function<void()> job, Lane lane = Lane::queued);

  // Drops the queued jobs and lets the workers end once their current job returns; the
  // destructor waits for that. A dropped job's future reports a broken promise.
  void stop();

  // Runs fn on a worker and hands back its result; an exception thrown by fn arrives
  // through the future, so a job that ends abnormally is reported, not lost.
  template <typename F>
  auto submit(F fn, Lane lane = Lane::queued) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    post([task] { (*task)(); }, lane);
    return future;
  }

  std::size_t size() const { return workers_.size(); }

  // Whether the calling thread is one of this pool's workers.
  bool runs_here() const;

 private:
  void work(bool first_lane_only);
  // The next job a worker of that kind takes, or none; called under the lock.
  std::deque<std::function<void()>>* next_queue(bool first_lane_only);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> first_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::string name_;
};

// Test builds end the program when `what` runs anywhere but on `pool`, so work that strays to
// a pool where a long job could hold it (a capture behind a recognition) shows at once.
void expect_pool(const TaskPool& pool, const char* what);

}  // namespace ql
