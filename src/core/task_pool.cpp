#include "core/task_pool.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace ql {
namespace {

thread_local const TaskPool* t_current_pool = nullptr;

}  // namespace

TaskPool::TaskPool(std::size_t threads, std::string name, std::size_t reserved)
    : name_(std::move(name)) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads + reserved);
  for (std::size_t i = 0; i < threads + reserved; ++i) {
    const bool first_lane_only = i >= threads;
    workers_.emplace_back([this, first_lane_only] { work(first_lane_only); });
    pthread_setname_np(workers_.back().native_handle(), name_.substr(0, 15).c_str());
  }
}

TaskPool::~TaskPool() {
  stop();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::stop() {
  std::deque<std::function<void()>> dropped;
  std::deque<std::function<void()>> dropped_first;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    dropped_first.swap(first_);
  }
  wake_.notify_all();
  // Destroyed outside the lock: what a job captured may post again as it goes.
}

void TaskPool::post(std::function<void()> job, Lane lane) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    (lane == Lane::first ? first_ : queue_).push_back(std::move(job));
  }
  // Every worker looks: the one woken by a single notification may be one that takes only
  // the other lane.
  wake_.notify_all();
}

std::deque<std::function<void()>>* TaskPool::next_queue(bool first_lane_only) {
  if (!first_.empty()) return &first_;
  if (!first_lane_only && !queue_.empty()) return &queue_;
  return nullptr;
}

bool TaskPool::runs_here() const {
  return t_current_pool == this;
}

void expect_pool([[maybe_unused]] const TaskPool& pool, [[maybe_unused]] const char* what) {
#if QUORLIN_TEST_HOOKS
  if (pool.runs_here()) return;
  std::fprintf(stderr, "Quorlin: %s off its pool\n", what);
  std::abort();
#endif
}

void TaskPool::work(bool first_lane_only) {
  t_current_pool = this;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      std::deque<std::function<void()>>* from = nullptr;
      wake_.wait(lock,
                 [&] { return stopping_ || (from = next_queue(first_lane_only)) != nullptr; });
      if (stopping_) return;
      job = std::move(from->front());
      from->pop_front();
    }
    // Jobs report their own failures; one that escapes must not take the worker down.
    try {
      job();
    } catch (...) {
    }
  }
}

}  // namespace ql
