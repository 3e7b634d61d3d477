/*
 * Strips a WebKit context menu down to its editing items and records what was offered and what
 * stayed. The walk runs over a copied list while items leave the menu itself. The result tells the
 * caller whether to show the menu at all.
 */
#include "host/context_menu.hpp"

#include <algorithm>
#include <array>

namespace ql::host {
namespace {

constexpr std::array kKeptActions = {
    WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};

std::string action_name(WebKitContextMenuAction action) {
  // The class reference keeps the nick's text valid until it is copied into name; an action
  // without an enum entry is named by its number.
  auto* type = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  const GEnumValue* value = g_enum_get_value(type, action);
  std::string name = value ? value->value_nick : std::to_string(static_cast<int>(action));
  g_type_class_unref(type);
  return name;
}

}  // namespace

bool filter_context_menu(WebKitContextMenu* menu, ContextMenuRecord& record) {
  ++record.menus;
  record.offered.clear();
  record.kept.clear();
  // Copied first: removing an item changes the list being walked.
  std::vector<WebKitContextMenuItem*> items;
  for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next)
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(link->data));
  for (WebKitContextMenuItem* item : items) {
    // Separators go first and unrecorded, so the record lists actions only.
    if (webkit_context_menu_item_is_separator(item)) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    record.offered.push_back(action_name(action));
    if (std::find(kKeptActions.begin(), kKeptActions.end(), action) != kKeptActions.end())
      record.kept.push_back(record.offered.back());
    else
      webkit_context_menu_remove(menu, item);
  }
  return !record.kept.empty();
}

}  // namespace ql::host
