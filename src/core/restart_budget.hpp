#pragma once
// A bound on restarts in a row: something that fails again right after each restart is
// restarted a few times and then left alone, while one that fails now and then is always
// restarted. A restart later than `quiet` after the one before starts a new row, and so does
// one after the restarted thing was seen to work. Each restart of a row waits twice as long
// as the one before it, from `first_wait`, so that what ended the last one may have passed.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace ql {

class RestartBudget {
 public:
  RestartBudget(int most_in_a_row, std::chrono::milliseconds quiet,
                std::chrono::milliseconds first_wait = {})
      : most_(most_in_a_row), quiet_ms_(quiet.count()), first_wait_(first_wait) {}

  // Asks for a restart at now_ms (a monotonic clock); true when it is within the bound. The
  // restarts of the current row, this one included, are then in_a_row().
  bool take(std::int64_t now_ms);
  // The restarted thing works: the next restart starts a new row.
  void reset() { in_a_row_ = 0; }
  int in_a_row() const { return in_a_row_; }
  // How long the restart granted last waits before it starts: `first_wait` for the first of
  // a row, doubled for each one after it.
  std::chrono::milliseconds wait() const {
    return in_a_row_ <= 1 ? first_wait_ : first_wait_ * (1 << std::min(in_a_row_ - 1, 16));
  }
  int most_in_a_row() const { return most_; }

 private:
  int most_;
  std::int64_t quiet_ms_;
  std::chrono::milliseconds first_wait_;
  int in_a_row_ = 0;
  std::int64_t last_ms_ = 0;
};

}  // namespace ql
