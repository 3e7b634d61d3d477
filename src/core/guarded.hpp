#pragma once
// A value behind its own mutex. A writer that throws inside its critical section marks the
// value poisoned, and every later user learns of it instead of reading half-written state.
#include <mutex>
#include <optional>
#include <utility>

namespace ql {

template <typename T>
class Guarded {
 public:
  explicit Guarded(T initial) : value_(std::move(initial)) {}

  // Runs fn(value) under the lock and returns what fn returns (fn must return a value);
  // nullopt when the lock is poisoned.
  template <typename F>
  auto with(F fn) -> std::optional<decltype(fn(std::declval<T&>()))> {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      return fn(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  std::optional<T> get() {
    return with([](T& v) { return v; });
  }

  // False when poisoned (the value is left as it was).
  bool set(T next) {
    return with([&](T& v) {
             v = std::move(next);
             return true;
           })
        .has_value();
  }

  bool poisoned() {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  T value_;
  bool poisoned_ = false;
};

}  // namespace ql
