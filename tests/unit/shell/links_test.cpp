#include "shell/links.hpp"

#include <gtest/gtest.h>

#include "support/app_on_fakes.hpp"

namespace ql {
namespace {

TEST(Links, TrimmedAndCheckedBeforeTheBrowserSeesThem) {
  const std::string scheme_text = "仅支持打开安全的 http/https 网络链接";
  const std::string control_text = "链接包含非法控制字符";
  struct Case {
    std::string url;
    std::string result;  // the address handed on, or the refusal text
    bool ok;
  };
  const Case cases[] = {
      {"https://example.com/a?b=1&c=2", "https://example.com/a?b=1&c=2", true},
      {"  https://example.com/  ", "https://example.com/", true},
      {"http://example.com", "http://example.com", true},
      // Unicode white space at both ends is trimmed too (NEL, NBSP, ideographic space).
      {"\u00a0\u3000https://example.com/x\u0085", "https://example.com/x", true},
      {"\t\nhttps://example.com\r\n", "https://example.com", true},
      {"HTTPS://example.com", scheme_text, false},
      {"ftp://example.com/file", scheme_text, false},
      {"mailto:someone@example.com", scheme_text, false},
      {"file:///etc/passwd", scheme_text, false},
      {"javascript:alert(1)", scheme_text, false},
      {"", scheme_text, false},
      {"https://example.com/\ta", control_text, false},
      {"https://example.com/\u0085a", control_text, false},
      {"https://example.com/\x7f", control_text, false},
      {"https://example.com/a\nb", control_text, false},
      {std::string("https://example.com/\xff"), control_text, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto checked = check_link(c.url);
    ASSERT_EQ(checked.ok(), c.ok);
    EXPECT_EQ(c.ok ? *checked : checked.error().message, c.result);
  }
}

// The command and the pages' new browsing contexts hand only checked addresses to the
// desktop's browser.
TEST(Links, OnlyCheckedAddressesReachTheBrowser) {
  test::AppOnFakes fakes;
  App& app = fakes.app;
  platform::fake::FakeBrowser& browser = fakes.desktop.browser_fake;

  auto opened = open_url(app, "  https://example.com/a  ");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->is_null());
  auto refused = open_url(app, "file:///etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "仅支持打开安全的 http/https 网络链接");
  open_link(app, "http://example.org/");
  open_link(app, "javascript:alert(1)");
  open_link(app, "https://example.org/\x01");
  EXPECT_EQ(browser.opened,
            (std::vector<std::string>{"https://example.com/a", "http://example.org/"}));

  browser.answer = false;  // no handler could start: the command still resolves
  EXPECT_TRUE(open_url(app, "https://example.com/b"));
}

}  // namespace
}  // namespace ql
