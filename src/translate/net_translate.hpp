#pragma once
// net_translate: a task that reads `text` then `settings`, starts the engine chain and
// returns; the call is answered with the translation when the chain has one.
#include <string>

#include "app/app.hpp"
#include "app/command_table.hpp"
#include "translate/engine_support.hpp"
#include "translate/records.hpp"

namespace ql {

void start_net_translate(App& app, const EngineHosts& hosts, const std::string& text,
                         const TSettings& settings, const Reply& reply);

// The engine hosts are read once, at start (EngineHosts::from).
Result<void> add_translate_commands(CommandTable& table, EngineHosts hosts);

}  // namespace ql
