#pragma once
// A bound on restarts in a row: something that fails again right after each restart is
// restarted a few times and then left alone, while one that fails now and then is always
// restarted. A restart later than `quiet` after the one before starts a new row, and so does
// one after the restarted thing was seen to work.
#include <chrono>
#include <cstdint>

namespace ql {

class RestartBudget {
 public:
  RestartBudget(int most_in_a_row, std::chrono::milliseconds quiet)
      : most_(most_in_a_row), quiet_ms_(quiet.count()) {}

  // Asks for a restart at now_ms (a monotonic clock); true when it is within the bound. The
  // restarts of the current row, this one included, are then in_a_row().
  bool take(std::int64_t now_ms);
  // The restarted thing works: the next restart starts a new row.
  void reset() { in_a_row_ = 0; }
  int in_a_row() const { return in_a_row_; }
  int most_in_a_row() const { return most_; }

 private:
  int most_;
  std::int64_t quiet_ms_;
  int in_a_row_ = 0;
  std::int64_t last_ms_ = 0;
};

}  // namespace ql
