#include "shell/links.hpp"

#include <gio/gio.h>
#include <glib.h>

#include "core/debug_log.hpp"

namespace ql {
namespace {

// Unicode White_Space: the ASCII blanks, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_white_space(std::string_view text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  while (begin < end) {
    const char* next = g_utf8_find_next_char(begin, end);
    if (!next) next = end;
    if (!is_white_space(g_utf8_get_char(begin))) break;
    begin = next;
  }
  while (end > begin) {
    const char* prev = g_utf8_find_prev_char(begin, end);
    if (!prev) break;
    if (!is_white_space(g_utf8_get_char(prev))) break;
    end = prev;
  }
  return std::string(begin, end);
}

}  // namespace

Result<std::string> check_link(std::string_view url) {
  if (!g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr))
    return fail("链接包含非法控制字符");
  std::string trimmed = trim_white_space(url);
  if (trimmed.rfind("https://", 0) != 0 && trimmed.rfind("http://", 0) != 0)
    return fail("仅支持打开安全的 http/https 网络链接");
  for (const char* p = trimmed.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return fail("链接包含非法控制字符");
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
