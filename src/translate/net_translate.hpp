#pragma once
// net_translate: a task that reads `text` then `settings` and answers with the translation.
#include <string>

#include "app/app.hpp"
#include "app/command_table.hpp"
#include "translate/engine_support.hpp"
#include "translate/records.hpp"

namespace ql {

Result<ordered_json> net_translate(App& app, const EngineHosts& hosts, const std::string& text,
                                   const TSettings& settings);

// The engine hosts are read once, at start (EngineHosts::from).
Result<void> add_translate_commands(CommandTable& table, EngineHosts hosts);

}  // namespace ql
