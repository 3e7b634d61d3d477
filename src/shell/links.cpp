#include "shell/links.hpp"

#include <gio/gio.h>
#include <glib.h>

#include "core/debug_log.hpp"
#include "core/utf8.hpp"

namespace ql {

Result<std::string> check_link(std::string_view url) {
  constexpr const char* kControlText = "链接包含非法控制字符";
  if (!is_valid_utf8(url)) return fail(kControlText);
  std::string trimmed = trim_white_space(url);
  if (trimmed.rfind("https://", 0) != 0 && trimmed.rfind("http://", 0) != 0)
    return fail("仅支持打开安全的 http/https 网络链接");
  for (char32_t c : decode_utf8(trimmed)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return fail(kControlText);
  }
  return trimmed;
}

bool open_in_browser(const std::string& checked_url) {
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

Result<json> open_url(const std::string& url) {
  auto checked = check_link(url);
  if (!checked) return checked.error();
  open_in_browser(*checked);
  return json(nullptr);
}

}  // namespace ql
