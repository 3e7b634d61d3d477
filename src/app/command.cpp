/*
 * Delivers a call's one answer: resolve and reject both go through deliver, which claims the
 * shared answered flag and then posts the sink to the main loop.
 */
#include "app/command.hpp"

#include <atomic>

#include "core/main_loop.hpp"

namespace ql {

struct Reply::State {
  Sink sink;
  std::atomic<bool> answered{false};
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

void Reply::deliver(bool ok, std::string payload) const {
  // The exchange tests and sets in one step, so of two threads answering together just one gets
  // past. A default-made Reply has no state and drops its answer.
  if (!state_ || state_->answered.exchange(true)) return;
  auto state = state_;
  run_on_main([state, ok, payload = std::move(payload)]() mutable {
    if (state->sink) state->sink(ok, std::move(payload));
  });
}

void Reply::resolve(const json& value) const {
  deliver(true, to_page_json(value));
}
void Reply::resolve(const ordered_json& value) const {
  deliver(true, to_page_json(value));
}
void Reply::reject(const std::string& message) const {
  deliver(false, message);
}
bool Reply::answered() const {
  return state_ && state_->answered.load();
}

}  // namespace ql
