#pragma once
// The features of the program and the commands and actions each adds to the table: the one
// place that knows them all (besides main, which calls it once at start).
#include "app/command_table.hpp"
#include "core/environment.hpp"
#include "core/result.hpp"

namespace ql {

// Every command (28) and every desktop action the features provide. environment is the copy
// taken at start; features configured through it read it here, once.
Result<void> add_feature_commands(CommandTable& table, const Environment& environment);

}  // namespace ql
