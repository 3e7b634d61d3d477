#pragma once
// The in-place card's polling command.
#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// The whole in-place state as its JSON form; refuses when a writer failed inside the lock.
Result<ordered_json> get_inplace_state(App& app);

}  // namespace ql
