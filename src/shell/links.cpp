/*
 * Both openers pass on the trimmed text from check_link, not their input; open_link drops a
 * refusal silently, open_url returns it.
 */
#include "shell/links.hpp"

#include "core/utf8.hpp"

namespace ql {

Result<std::string> check_link(std::string_view url) {
  constexpr const char* kControlText = "链接包含非法控制字符";
  if (!is_valid_utf8(url)) return fail(kControlText);
  std::string trimmed = trim_white_space(url);
  if (trimmed.rfind("https://", 0) != 0 && trimmed.rfind("http://", 0) != 0)
    return fail("仅支持打开安全的 http/https 网络链接");
  // Checks code points, not bytes: "À" is C3 80 in UTF-8, and its second byte alone would look
  // like a control character.
  for (char32_t c : decode_utf8(trimmed)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return fail(kControlText);
  }
  return trimmed;
}

void open_link(App& app, const std::string& url) {
  if (auto link = check_link(url)) app.desktop().browser().open(*link);
}

Result<json> open_url(App& app, const std::string& url) {
  QL_TRY_ASSIGN(const std::string link, check_link(url));
  app.desktop().browser().open(link);
  return json(nullptr);
}

}  // namespace ql
