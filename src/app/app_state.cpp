/*
 * Writes the in-place state as JSON in a fixed key order, with null for an absent field so that no
 * key goes missing, and defines the two process-wide atomics.
 */
#include "app/app_state.hpp"

namespace ql {

std::atomic<bool> degraded_mode{false};
std::atomic<std::uint64_t> float_menu_opened_at{0};

ordered_json InplaceState::to_json() const {
  ordered_json out;
  out["epoch"] = epoch;
  out["pending"] = pending ? ordered_json(*pending) : ordered_json(nullptr);
  out["text"] = text ? ordered_json(*text) : ordered_json(nullptr);
  out["detail"] = detail ? *detail : ordered_json(nullptr);
  out["error"] = error ? ordered_json(*error) : ordered_json(nullptr);
  return out;
}

}  // namespace ql
