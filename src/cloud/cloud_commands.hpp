#pragma once
// The cloud commands: the restricted proxy to the vendor API and the update check.
#include "app/command_table.hpp"
#include "core/environment.hpp"
#include "core/result.hpp"

namespace ql {

// The vendor API base: QL_BASE_VENDOR when set and not empty, else the built-in origin.
std::string vendor_api_base(const Environment& environment);

Result<void> add_cloud_commands(CommandTable& table, const std::string& vendor_base);

}  // namespace ql
