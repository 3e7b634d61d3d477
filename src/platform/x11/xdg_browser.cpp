#include "platform/x11/xdg_browser.hpp"

#include <gio/gio.h>
#include <glib.h>

#include "core/debug_log.hpp"
#include "core/gobject_ptr.hpp"
#include "core/page_fonts.hpp"

namespace ql::platform {
namespace {

// The browser reads the desktop's fonts as the desktop configures them: the pages' fontconfig
// file is this program's, and a confined browser may not be able to read it at all.
bool names_own_font_config(const gchar* value) {
  return value && names_page_font_config(value);
}

}  // namespace

bool XdgBrowser::open(const std::string& checked_url) {
  // The address is one argument of its own: nothing in it is read by a shell.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(checked_url.c_str()),
                   nullptr};
  const std::string font_config(kFontConfigVariable);
  gchar** environment = g_get_environ();
  if (names_own_font_config(g_environ_getenv(environment, font_config.c_str())))
    environment = g_environ_unsetenv(environment, font_config.c_str());
  const GStrvPtr child_environment(environment);
  GError* error = nullptr;
  if (g_spawn_async(nullptr, argv, child_environment.get(),
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &error))
    return true;
  debug_log(std::string("links: xdg-open: ") + (error ? error->message : "failed"));
  g_clear_error(&error);
  const GObjectPtr<GAppLaunchContext> launch(g_app_launch_context_new());
  if (names_own_font_config(g_getenv(font_config.c_str())))
    g_app_launch_context_unsetenv(launch.get(), font_config.c_str());
  if (g_app_info_launch_default_for_uri(checked_url.c_str(), launch.get(), &error)) return true;
  debug_log(std::string("links: no URL handler: ") + (error ? error->message : "failed"));
  g_clear_error(&error);
  return false;
}

}  // namespace ql::platform
