/*
 * Grants restarts up to a bound; a refusal leaves the last grant's time unchanged.
 */
#include "core/restart_budget.hpp"

namespace ql {

bool RestartBudget::take(std::int64_t now_ms) {
  if (in_a_row_ > 0 && now_ms - last_ms_ > quiet_ms_) in_a_row_ = 0;
  if (in_a_row_ >= most_) return false;
  ++in_a_row_;
  last_ms_ = now_ms;
  return true;
}

}  // namespace ql
