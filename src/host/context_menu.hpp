#pragma once
// WebKit's own context menu offers page navigation (Back, Forward, Stop, Reload) and, with
// developer extras, Inspect Element: a reload wipes the page's state, and neither belongs to
// an application's window. Only the editing items are kept: cut, copy, paste and select all in
// text fields, copy on selected text.
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace ql::host {

// What the last menu of a view held before and after the filter, by WebKit's action nicks
// ("reload", "inspect-element", "copy"); for tests of what a right click shows.
struct ContextMenuRecord {
  int menus = 0;
  std::vector<std::string> offered;
  std::vector<std::string> kept;
};

// Removes every other item from the menu; false when nothing is left to show.
bool filter_context_menu(WebKitContextMenu* menu, ContextMenuRecord& record);

}  // namespace ql::host
