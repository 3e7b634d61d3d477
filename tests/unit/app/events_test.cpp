#include "app/events.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_windows.hpp"

namespace ql {
namespace {

using RecordingHost = test::FakeWindows;

TEST(EventRouting, NameNamesTheTarget) {
  struct Case {
    std::string name;
    std::vector<std::string> to;
  };
  const Case cases[] = {
      {"clipboard-changed", {"main"}},
      {"translate-text", {"main"}},
      {"shot-pending", {"main"}},
      {"shot-error", {"main"}},
      {"nav-settings", {"main"}},
      {"float-clipboard-changed", {"float"}},
      {"float-translate-text", {"float"}},
      {"float-shot-pending", {"float"}},
      {"float-shot-error", {"float"}},
      {"inplace-shot-pending", {"inplace", "*"}},
      {"inplace-translate-detail", {"inplace", "*"}},
      {"inplace-translate-text", {"inplace", "*"}},
      {"inplace-shot-error", {"inplace", "*"}},
      {"menu-opened", {"float_menu"}},
      // Prefixes are whole: a name that merely begins alike is an unprefixed one.
      {"floating", {"main"}},
      {"inplace", {"main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    const json payload = {{"text", "hello"}};
    send_event(host, c.name, payload);
    std::vector<RecordingHost::Sent> expected;
    for (const auto& to : c.to) expected.push_back({to, c.name, payload});
    EXPECT_EQ(host.sent, expected);
  }
}

TEST(EventRouting, PayloadTextIsSafeForPages) {
  // Invalid UTF-8 (as clipboard or OCR text may carry) is replaced, never thrown on; the
  // line and paragraph separators are escaped.
  const json payload = std::string("a\xff\xfe b \xe2\x80\xa8 c \xe2\x80\xa9");
  const std::string text = to_page_json(payload);
  EXPECT_EQ(text, "\"a\xef\xbf\xbd\xef\xbf\xbd b \\u2028 c \\u2029\"");
  EXPECT_EQ(json::parse(text).get<std::string>(),
            "a\xef\xbf\xbd\xef\xbf\xbd b \xe2\x80\xa8 c \xe2\x80\xa9");
}

}  // namespace
}  // namespace ql
