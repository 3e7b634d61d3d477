#pragma once
// Occupies every worker of a pool until opened, so work queued behind it cannot start: a
// stand-in for long jobs (recognitions) that hold the pool.
#include <future>

#include "core/task_pool.hpp"

namespace ql::test {

class PoolGate {
 public:
  explicit PoolGate(TaskPool& pool) : open_(promise_.get_future().share()) {
    for (std::size_t i = 0; i < pool.size(); ++i) pool.post([open = open_] { open.wait(); });
  }
  ~PoolGate() { open(); }
  PoolGate(const PoolGate&) = delete;
  PoolGate& operator=(const PoolGate&) = delete;
  void open() {
    if (!opened_) promise_.set_value();
    opened_ = true;
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> open_;
  bool opened_ = false;
};

}  // namespace ql::test
