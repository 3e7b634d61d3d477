#pragma once
// The in-place card's window: brought up next to a capture, hidden by its page, and its hand
// over to the main window.
#include <optional>
#include <string>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "ocr/shot/shot_geometry.hpp"

namespace ql::shot {

// On the loop: sizes, places and shows the card (building it when it does not exist); false
// when it could not be built.
bool show_inplace_card(App& app, const CardPlacement& card);

Result<json> hide_inplace(App& app);

// Hides the card, shows the main window and sends it the image (when given) and then the
// text (when not empty).
Result<json> open_in_main(App& app, const std::optional<std::string>& text,
                          const std::optional<std::string>& image);

}  // namespace ql::shot
