#pragma once
// The pages' clipboard commands, the text capture's command and hot-key action, and the
// watcher's start-up step.
#include <string>

#include "app/app.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// Answers `reply` once the clipboard's owner has sent the text, or refuses when it holds
// none or its owner does not answer in time; the loop goes on meanwhile.
void read_clipboard(App& app, const Reply& reply);
Result<json> copy_text(App& app, const std::string& text);
Result<json> copy_image(App& app, const std::string& bytes_b64);
// "off", "always" and "double_c" as they are; anything else is "double_c".
std::string normalised_clip_mode(const std::string& mode);
Result<json> set_clip_mode(App& app, const std::string& mode);
Result<json> set_clipboard_watch(App& app, bool on);
Result<json> set_float_clip_watch(App& app, bool on);

Result<void> add_clipboard_commands(CommandTable& table);

}  // namespace ql
