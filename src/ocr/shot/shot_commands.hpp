#pragma once
// The screenshot commands and the start_screenshot action.
#include "app/command_table.hpp"
#include "core/result.hpp"
#include "ocr/command/ocr_command.hpp"

namespace ql {

Result<void> add_shot_commands(CommandTable& table, OcrEngines engines);

}  // namespace ql
