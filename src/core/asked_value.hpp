#pragma once
// A value asked of another party that answers later (a window's place asked of the window
// manager): until the party shows the asked value, the asked one is the best account of
// it, not what the party showed last. A party may also answer with a value of its own (a
// window manager keeps a window on screen); after `wait` the asked value no longer stands.
#include <chrono>
#include <cstdint>
#include <optional>

namespace ql {

template <typename T>
class AskedValue {
 public:
  explicit AskedValue(std::chrono::milliseconds wait) : wait_ms_(wait.count()) {}

  void ask(const T& value, std::int64_t now_ms) {
    asked_ = value;
    asked_ms_ = now_ms;
  }

  // What the party shows now: the asked value is answered once it is shown.
  void shown(const T& value) {
    if (asked_ && *asked_ == value) asked_.reset();
  }

  // The asked value while it stands, at now_ms on the clock ask was given.
  std::optional<T> standing(std::int64_t now_ms) const {
    if (!asked_ || now_ms - asked_ms_ > wait_ms_) return std::nullopt;
    return asked_;
  }

 private:
  std::int64_t wait_ms_;
  std::optional<T> asked_;
  std::int64_t asked_ms_ = 0;
};

}  // namespace ql
