/*
 * Pins the built-in application configuration and the rules about it. The first tests compare
 * app_config() with literal values, so a changed setting must be changed here too. The validation
 * test then takes copies of that configuration, breaks one thing in each and expects
 * validate_config to refuse it with a message. The last tests cover the table of window operations
 * a page may call and the text of a refusal.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(AppConfig, IdentityAndMainWindow) {
  const ql::AppConfig& config = ql::app_config();
  EXPECT_EQ(config.product_name, "Quorlin");
  EXPECT_EQ(config.version, "2.0.1");
  EXPECT_EQ(config.identifier, "com.quorlin.desktop");
  EXPECT_EQ(config.package_name, "quorlin");
  EXPECT_EQ(config.description, "岚栖 Quorlin - 轻量翻译工具");
  EXPECT_EQ(config.origin, "quorlin://localhost");

  const ql::WindowSpec& main = config.main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "岚栖 Quorlin");
  EXPECT_EQ(main.width, 980);
  EXPECT_EQ(main.height, 640);
  EXPECT_EQ(main.min_width, 760);
  EXPECT_EQ(main.min_height, 480);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.visible);

  // A vector comparison, so the order of the labels counts as well as their presence. The main
  // window's own label has to be in this list, as the "unknown main label" case below shows.
  EXPECT_EQ(config.window_labels, (std::vector<std::string>{"main", "quick", "float", "float_menu",
                                                            "inplace", "overlay"}));
}

TEST(AppConfig, PolicyOriginsInTheirFixedOrder) {
  // Order matters because page_csp appends the origins to the policy in this sequence. The
  // vendor's origin comes from its constant, so only its position is fixed here; its scheme is
  // checked separately below.
  EXPECT_EQ(
      ql::app_config().csp_origins,
      (std::vector<std::string>{
          "http://ipc.localhost", std::string(ql::kVendorApiOrigin),
          "https://translate.googleapis.com", "https://api-free.deepl.com", "https://api.deepl.com",
          "https://api.openai.com", "https://api.deepseek.com", "https://open.bigmodel.cn",
          "https://dashscope.aliyuncs.com", "https://api.moonshot.cn",
          "https://api.lingyiwanwu.com", "https://api.siliconflow.cn", "https://api.groq.com",
          "https://generativelanguage.googleapis.com"}));
  EXPECT_TRUE(std::string_view(ql::kVendorApiOrigin).starts_with("https://"));
}

TEST(AppConfig, ValidationAcceptsTheBuiltInConfigAndNamesInconsistencies) {
  auto valid = ql::validate_config(ql::app_config());
  // The streamed message is evaluated only when the check fails, which is when there is an error
  // to read.
  EXPECT_TRUE(valid) << valid.error().message;

  struct Broken {
    const char* what;
    std::function<void(ql::AppConfig&)> change;
  };
  // Each entry breaks one rule. Width 700 is under the minimum of 760, and "quick" is already a
  // label. The policy cases follow from how page_csp builds its text: origins are added at the
  // very end, so after an extra img-src or a trailing ';' they would no longer belong to
  // connect-src. An origin holding ';' would likewise end the directive and start one of its own,
  // here script-src *.
  const std::vector<Broken> cases = {
      {"empty identifier", [](ql::AppConfig& c) { c.identifier.clear(); }},
      {"foreign origin", [](ql::AppConfig& c) { c.origin = "https://localhost"; }},
      {"window below its minimum", [](ql::AppConfig& c) { c.main_window.width = 700; }},
      {"no page", [](ql::AppConfig& c) { c.main_window.page.clear(); }},
      {"unknown main label", [](ql::AppConfig& c) { c.main_window.label = "primary"; }},
      {"label twice", [](ql::AppConfig& c) { c.window_labels.push_back("quick"); }},
      {"policy not ending in connect-src",
       [](ql::AppConfig& c) { c.base_csp += "; img-src 'self'"; }},
      {"policy with a trailing ';'", [](ql::AppConfig& c) { c.base_csp += ";"; }},
      {"policy without style-src",
       [](ql::AppConfig& c) {
         // Keeps connect-src last, so the missing style-src, where the nonce has to go, is the
         // only thing wrong.
         c.base_csp = "default-src 'self'; script-src 'self'; connect-src 'self'";
       }},
      {"origin that ends the directive",
       [](ql::AppConfig& c) { c.csp_origins.push_back("https://a.com; script-src *"); }},
      {"origin with a path", [](ql::AppConfig& c) { c.csp_origins.push_back("https://a.com/x"); }},
      {"origin without scheme", [](ql::AppConfig& c) { c.csp_origins.push_back("a.com"); }},
      {"origin twice", [](ql::AppConfig& c) { c.csp_origins.push_back("https://api.groq.com"); }},
  };
  for (const Broken& b : cases) {
    // A fresh copy for each case, so one breakage cannot hide behind an earlier one.
    ql::AppConfig config = ql::app_config();
    b.change(config);
    auto checked = ql::validate_config(config);
    // Stops here if the broken config was accepted, since the next line needs an error to read.
    ASSERT_FALSE(checked) << b.what;
    EXPECT_FALSE(checked.error().message.empty()) << b.what;
  }
}

TEST(WindowPermissions, GrantsQueriesEventsAndOwnWindowOnly) {
  // Near pairs mark the border: toggleMaximize is granted but maximize and unmaximize are not, and
  // setSize is granted but setMinSize and setMaxSize are not. The last entries show that names
  // match exactly: the empty name, another letter case and a trailing space are refused.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"outerPosition", true},
      {"innerSize", true},
      {"scaleFactor", true},
      {"isMaximized", true},
      {"isMinimized", true},
      {"isVisible", true},
      {"isFocused", true},
      {"title", true},
      {"theme", true},
      {"currentMonitor", true},
      {"availableMonitors", true},
      {"cursorPosition", true},
      {"internalToggleMaximize", true},
      {"webviews", true},
      {"webviewPosition", true},
      {"toggleDevtools", true},
      {"listen", true},
      {"unlisten", true},
      {"emit", true},
      {"emitTo", true},
      {"close", true},
      {"hide", true},
      {"show", true},
      {"setFocus", true},
      {"setPosition", true},
      {"setSize", true},
      {"startDragging", true},
      {"unminimize", true},
      {"minimize", true},
      {"toggleMaximize", true},
      {"setAlwaysOnTop", false},
      {"setDecorations", false},
      {"setMinSize", false},
      {"setMaxSize", false},
      {"setFullscreen", false},
      {"setResizable", false},
      {"setTitle", false},
      {"maximize", false},
      {"unmaximize", false},
      {"center", false},
      {"setSkipTaskbar", false},
      {"createWebview", false},
      {"registerShortcut", false},
      {"", false},
      {"Hide", false},
      {"hide ", false},
  };
  // EXPECT rather than ASSERT, so one run reports every operation that differs, by name.
  for (const auto& [op, granted] : cases) EXPECT_EQ(ql::window_op_permitted(op), granted) << op;
}

TEST(WindowPermissions, RefusalNamesOperationAndWindow) {
  EXPECT_EQ(ql::window_op_refusal("setAlwaysOnTop", "float"),
            "window.setAlwaysOnTop not allowed on window `float`: not in the permission set");
}

}  // namespace
