#pragma once
// Bodies of the commands whose subsystems do not exist yet. Each reads like the body it will
// become (same arguments, one function per command) and refuses plainly, so no page ever
// takes a refusal for a success. A body moves to its subsystem's folder when that is built.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// "该功能尚未提供：" + command
std::string not_available_text(std::string_view command);

// The `rect` argument of shot_region, for now only checked to be an object or an array.
Result<json> read_shot_rect(const json& value);

// Task and task-with-job bodies (run on app.tasks()).
Result<json> cloud_fetch(App& app, const std::string& url, const std::optional<std::string>& method,
                         const std::optional<std::string>& token, const std::optional<json>& body);
Result<json> check_app_update(App& app, const std::optional<std::string>& base);
Result<json> shot_region(App& app, const json& rect);

// Loop bodies (run on the event-loop thread).
Result<json> shot_start(App& app);
Result<json> shot_cancel(App& app);
Result<json> hide_inplace(App& app);
Result<json> open_in_main(App& app, const std::optional<std::string>& text,
                          const std::optional<std::string>& image);
Result<json> copy_text(App& app, const std::string& text);
Result<json> copy_image(App& app, const std::string& bytes_b64);
Result<json> read_clipboard(App& app);
Result<json> set_clipboard_watch(App& app, bool on);
Result<json> set_clip_mode(App& app, const std::string& mode);
Result<json> set_float_clip_watch(App& app, bool on);
Result<json> capture_text(App& app);
Result<json> open_float(App& app);
Result<json> close_float(App& app);
Result<json> set_float_mode(App& app, const std::string& mode, std::optional<double> size);
Result<json> get_float_dock_info(App& app);
Result<json> show_float_menu(App& app);
Result<json> float_menu_action(App& app, const std::string& action);

}  // namespace ql
