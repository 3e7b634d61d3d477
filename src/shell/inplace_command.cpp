#include "shell/inplace_command.hpp"

namespace ql {

Result<ordered_json> get_inplace_state(App& app) {
  // Copy under the lock and write the JSON after it, so a capture job storing its result
  // never waits for the serialisation.
  auto snapshot = app.state().inplace_state.get();
  if (!snapshot) return fail("poisoned lock: another task failed inside");
  return snapshot->to_json();
}

}  // namespace ql
