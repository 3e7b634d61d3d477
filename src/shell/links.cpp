#include "shell/links.hpp"

#include <glib.h>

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

}  // namespace ql
