#pragma once
// Every window the program builds: its label and its build values, in one place. Features
// name windows by these labels and build them from these specs; nothing else spells them.
#include <span>
#include <vector>

#include "app/window_host.hpp"

namespace ql {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kQuickWindow = "quick";
inline constexpr const char* kFloatWindow = "float";
inline constexpr const char* kFloatMenuWindow = "float_menu";
inline constexpr const char* kInplaceWindow = "inplace";
inline constexpr const char* kOverlayWindow = "overlay";

// Every label, in their fixed order (main first).
std::span<const char* const> window_labels();

WindowSpec main_window_spec();
// Visible as the toggle builds it, hidden when the start-up pre-builds it.
WindowSpec quick_window_spec(bool visible);
WindowSpec float_window_spec();
WindowSpec float_menu_window_spec();
WindowSpec inplace_window_spec();

// The windows the start-up builds hidden a little after the main window, in that order.
std::vector<WindowSpec> precreated_window_specs();

}  // namespace ql
