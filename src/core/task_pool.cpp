#include "core/task_pool.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace ql {
namespace {

thread_local const TaskPool* t_current_pool = nullptr;

}  // namespace

TaskPool::TaskPool(std::size_t threads, std::string name) : name_(std::move(name)) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    workers_.emplace_back([this] { work(); });
    pthread_setname_np(workers_.back().native_handle(), name_.substr(0, 15).c_str());
  }
}

TaskPool::~TaskPool() {
  stop();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Destroyed outside the lock: what a job captured may post again as it goes.
}

void TaskPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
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

void TaskPool::work() {
  t_current_pool = this;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Jobs report their own failures; one that escapes must not take the worker down.
    try {
      job();
    } catch (...) {
    }
  }
}

}  // namespace ql
