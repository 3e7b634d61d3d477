#pragma once
// The float window's two shapes (ball and panel) and the dock information the float page
// samples while it docks the ball at screen edges.
#include <optional>
#include <string>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

Result<json> set_float_mode(App& app, const std::string& mode, std::optional<double> size);
Result<ordered_json> get_float_dock_info(App& app);

}  // namespace ql
