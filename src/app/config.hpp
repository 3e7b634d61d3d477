#pragma once
// The application's configuration, fixed at build time: identity, the one window the shell
// creates by itself, the hosts of the content security policy and the window permissions.
#include <string>
#include <string_view>
#include <vector>

#include "app/window_host.hpp"
#include "core/result.hpp"

namespace ql {

// The vendor's cloud API origin (https, no path): a build-time value, changed here when the
// service moves. The pages' policy lists it, and the native vendor requests default to it, so
// that one value decides where both kinds of request go.
inline constexpr std::string_view kVendorApiOrigin = "https://api.quorlin.app";

struct AppConfig {
  std::string product_name;  // Quorlin
  std::string version;       // 2.0.1
  std::string identifier;    // com.quorlin.desktop
  std::string package_name;  // quorlin
  std::string description;
  std::string origin;                    // quorlin://localhost
  WindowSpec main_window;                // the one window the shell creates by itself
  std::string base_csp;                  // policy text before the origins
  std::vector<std::string> csp_origins;  // in their fixed order
  std::vector<std::string> window_labels;
};

// The built-in configuration.
const AppConfig& app_config();
// Fails only when a built-in value is inconsistent (checked at start-up so a broken build
// stops with exit code 101 instead of misbehaving).
Result<void> validate_config(const AppConfig& config);

// Page-side operations of the injected page API ("outerPosition", "hide", "setAlwaysOnTop",
// "listen", ...): the default queries, events and the own-window operations are granted;
// everything else is refused.
bool window_op_permitted(std::string_view op);

// The shell's refusal text for an operation outside the permission set.
std::string window_op_refusal(std::string_view op, std::string_view label);

}  // namespace ql
