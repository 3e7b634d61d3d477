#include "platform/x11/xdg_browser.hpp"

#include <gio/gio.h>
#include <glib.h>

#include "core/debug_log.hpp"

namespace ql::platform {

bool XdgBrowser::open(const std::string& checked_url) {
  // The address is one argument of its own: nothing in it is read by a shell.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(checked_url.c_str()),
                   nullptr};
  GError* error = nullptr;
  if (g_spawn_async(nullptr, argv, nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &error))
    return true;
  debug_log(std::string("links: xdg-open: ") + (error ? error->message : "failed"));
  g_clear_error(&error);
  if (g_app_info_launch_default_for_uri(checked_url.c_str(), nullptr, &error)) return true;
  debug_log(std::string("links: no URL handler: ") + (error ? error->message : "failed"));
  g_clear_error(&error);
  return false;
}

}  // namespace ql::platform
