#pragma once
// The commands whose features are not built yet (capture, screenshot, float window, cloud).
// Each entry reads the arguments its command will read and then refuses plainly, so no page
// ever takes a refusal for a success. An entry leaves this table when its feature is built
// and adds the real command in its own folder.
#include <string>
#include <string_view>

#include "app/command_table.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

// "该功能尚未提供：" + command
std::string not_available_text(std::string_view command);

Result<void> add_pending_commands(CommandTable& table);

}  // namespace ql
