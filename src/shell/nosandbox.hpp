#pragma once
// The web view's no-sandbox fall-back: the marker that makes it permanent, the launch
// options it sets, and the decision main makes at start-up.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace ql {

// <user data folder>/com.quorlin.desktop/.nosandbox ($XDG_DATA_HOME, else ~/.local/share);
// with neither known, the same two components below the current folder.
std::filesystem::path nosandbox_marker_path();

// Replaces the file with one holding "1" (no line end).
Result<void> write_nosandbox_marker(const std::filesystem::path& path);

// The launch variables of the no-sandbox mode (name, value): the web view's sandbox off, and
// with a valid QL_CDP_PORT the inspector on loopback only.
std::vector<std::pair<std::string, std::string>> nosandbox_variables();

// Sets degraded_mode and the launch variables of this process: the web view's sandbox is
// switched off, and a valid QL_CDP_PORT opens the inspector on loopback only.
// Changes the environment: call only while no other thread runs.
void apply_nosandbox_args();

enum class SandboxChoice { sandboxed, forced, marker, no_runtime_folder };

// QL_FORCE_NOSANDBOX=1 first, else the marker, else `no_runtime_folder` when the start found
// no runtime folder the sandbox can use (its reason given); writes the matching line to stderr.
SandboxChoice decide_sandbox(const std::optional<std::string>& runtime_folder_unusable = {});

// Whether this run opens WebKit's inspector: the no-sandbox mode with a valid QL_CDP_PORT.
bool inspector_enabled();

// A port number 1..65535 written only with digits; anything else is refused.
bool is_valid_port(const char* text);

}  // namespace ql
