/*
 * Opens an address through GIO's default handler for its scheme; any failure is reduced to false.
 */
#include "platform/browser.hpp"

#include <gio/gio.h>

namespace ql::platform {

bool open_in_browser(const std::string& url) {
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  return launched;
}

}  // namespace ql::platform
