#pragma once
// The float window: built once on first use and then kept, shown and hidden by the toggle
// (Alt+F, the start-up show, the quick menu), brought back by open_float, and watched for a
// few seconds after each build or open so that nothing leaves it hidden by accident.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// How the float window's background work runs: production starts detached threads and
// sleeps for real; tests run it inline with a sleep of their own.
struct FloatThreads {
  std::function<void(std::function<void()>)> start;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Held by whoever owns the commands (the App's table); the background work holds only a
  // weak copy and touches the App on the loop only while this lives.
  std::shared_ptr<const bool> owner = std::make_shared<const bool>(true);
  std::weak_ptr<const bool> alive = owner;

  // The copy a background thread keeps: it does not keep the owner alive.
  FloatThreads for_background() const {
    FloatThreads copy = *this;
    copy.owner.reset();
    return copy;
  }

  static FloatThreads real();
};

void toggle_float_window(App& app, const FloatThreads& threads);
// The body of the thread the toggle starts for a window that does not exist yet.
void create_float_window(App& app, std::uint64_t epoch, const FloatThreads& threads);
void start_float_watchdog(App& app, std::uint64_t epoch, const FloatThreads& threads);
void float_watchdog(App& app, std::uint64_t epoch, const FloatThreads& threads);

// Commands.
Result<json> open_float(App& app, const FloatThreads& threads);
Result<json> close_float(App& app);

}  // namespace ql
