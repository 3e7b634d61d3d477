/*
 * Builds the fixed configuration once and checks that its parts agree before they are used. The
 * policy is kept in two pieces, a base text and a list of origins, which page_csp joins by plain
 * appending; much of validate_config therefore guards the shape of that text. Window operations
 * are decided separately, by looking the name up in a fixed list of grants.
 */
#include "app/config.hpp"

#include <algorithm>
#include <iterator>
#include <set>

#include "app/window_catalogue.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

// connect-src has to stay last and without a closing semicolon, because the origins are appended
// straight after this text. A directive added behind it would receive those origins instead.
constexpr std::string_view kBaseCsp =
    "default-src 'self'; base-uri 'none'; object-src 'none'; frame-src 'none'; "
    "script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' blob: ipc:";

// The page-side window operations pages may call: the queries, the web-view queries and
// events, and the operations on their own window. Anything else (other setters, web-view
// creation, global shortcuts, ...) is refused.
constexpr std::string_view kGrantedWindowOps[] = {
    // window queries
    "outerPosition", "innerPosition", "innerSize", "outerSize", "scaleFactor", "isVisible",
    "isFocused", "isMaximized", "isMinimized", "isFullscreen", "isDecorated", "isResizable",
    "isMaximizable", "isMinimizable", "isClosable", "title", "theme", "currentMonitor",
    "primaryMonitor", "availableMonitors", "monitorFromPoint", "cursorPosition",
    "internalToggleMaximize",
    // web-view queries
    "webviews", "webviewPosition", "webviewSize", "toggleDevtools",
    // events
    "listen", "unlisten", "emit", "emitTo",
    // the page's own window
    "close", "hide", "show", "setFocus", "setPosition", "setSize", "startDragging", "unminimize",
    "minimize", "toggleMaximize"};

AppConfig build_config() {
  AppConfig config;
  config.product_name = "Quorlin";
  config.version = "2.0.1";
  config.identifier = "com.quorlin.desktop";
  config.package_name = "quorlin";
  config.description = "岚栖 Quorlin - 轻量翻译工具";
  config.origin = "quorlin://localhost";

  config.main_window = main_window_spec();

  config.base_csp = std::string(kBaseCsp);
  config.csp_origins = {
      // The shell's local IPC origin.
      "http://ipc.localhost",
      std::string(kVendorApiOrigin),
      "https://translate.googleapis.com",
      "https://api-free.deepl.com",
      "https://api.deepl.com",
      "https://api.openai.com",
      "https://api.deepseek.com",
      "https://open.bigmodel.cn",
      "https://dashscope.aliyuncs.com",
      "https://api.moonshot.cn",
      "https://api.lingyiwanwu.com",
      "https://api.siliconflow.cn",
      "https://api.groq.com",
      "https://generativelanguage.googleapis.com",
  };
  // The labels come from the window catalogue, so a window added there is known here without a
  // second edit.
  config.window_labels.assign(window_labels().begin(), window_labels().end());
  return config;
}

// "http(s)://host[:port]" with nothing that could end or extend a policy source.
bool is_plain_origin(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("https://")) {
    rest = origin.substr(8);
  } else if (origin.starts_with("http://")) {
    rest = origin.substr(7);
  } else {
    return false;
  }
  if (rest.empty()) return false;
  return std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
  });
}

// Gives the first word of each semicolon-separated part, in order: "default-src 'self';
// connect-src ipc:" yields "default-src" and "connect-src". The views point into the policy, which
// must outlive them.
std::vector<std::string_view> directive_names(std::string_view policy) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  // With <= rather than <, a policy ending in a semicolon yields a last, empty name, so
  // validate_config notices that connect-src is no longer the open end. It also means the result
  // has at least one element, even for an empty policy.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    const std::size_t first = part.find_first_not_of(' ');
    part = first == std::string_view::npos ? std::string_view{} : part.substr(first);
    // For a directive without sources, find gives npos and substr takes the whole part.
    names.push_back(part.substr(0, part.find(' ')));
    start = end + 1;
  }
  return names;
}

}  // namespace

const AppConfig& app_config() {
  // Built on the first call and shared from then on; the language makes this initialisation happen
  // once even if several threads arrive together.
  static const AppConfig config = build_config();
  return config;
}

// The checks run in order and the first failure is the one reported, so later ones may rely on
// what earlier ones established.
Result<void> validate_config(const AppConfig& config) {
  for (const std::string* field : {&config.product_name, &config.version, &config.identifier,
                                   &config.package_name, &config.description, &config.base_csp}) {
    if (field->empty()) return fail("configuration: an identity value is empty");
  }
  if (!config.origin.starts_with("quorlin://") || config.origin.size() == 10) {
    return fail("configuration: the page origin is not a quorlin:// origin");
  }

  const WindowSpec& window = config.main_window;
  if (window.label.empty() || window.page.empty() || window.title.empty()) {
    return fail("configuration: the main window has no label, page or title");
  }
  // The starting size may equal the minimum. Since the minimum must be above zero, this also rules
  // out a zero or negative starting size.
  if (window.min_width <= 0 || window.min_height <= 0 || window.width < window.min_width ||
      window.height < window.min_height) {
    return fail("configuration: the main window is smaller than its minimum size");
  }
  // The set drops repeats, so a smaller size than the list's reveals a duplicate label.
  const std::set<std::string> labels(config.window_labels.begin(), config.window_labels.end());
  if (labels.size() != config.window_labels.size()) {
    return fail("configuration: a window label is listed twice");
  }
  if (!labels.contains(window.label)) {
    return fail("configuration: the main window's label is not a known window");
  }

  // The origins are appended to the policy's last directive, and the shell adds to script-src
  // and style-src, so the base text must end in connect-src and carry the other two.
  const std::vector<std::string_view> names = directive_names(config.base_csp);
  // back() needs a non-empty list, which directive_names guarantees.
  if (names.back() != "connect-src") {
    return fail("configuration: the policy does not end with connect-src");
  }
  for (std::string_view needed : {"script-src", "style-src"}) {
    // None would leave page_csp nowhere to put the script hashes or style nonce, as it adds no
    // directive itself. With two, only the first would be extended.
    if (std::count(names.begin(), names.end(), needed) != 1) {
      return fail("configuration: the policy needs exactly one " + std::string(needed) +
                  " directive");
    }
  }
  std::set<std::string> seen;
  for (const std::string& origin : config.csp_origins) {
    if (!is_plain_origin(origin)) {
      return fail("configuration: not an http(s) origin: " + origin);
    }
    // insert reports false in second when the origin was already in the set.
    if (!seen.insert(origin).second) {
      return fail("configuration: origin listed twice: " + origin);
    }
  }
  return {};
}

bool window_op_permitted(std::string_view op) {
  // The whole name must match, including case: "setSize" is granted, "setsize" is not. A new page
  // operation stays refused until it is listed.
  return std::find(std::begin(kGrantedWindowOps), std::end(kGrantedWindowOps), op) !=
         std::end(kGrantedWindowOps);
}

std::string window_op_refusal(std::string_view op, std::string_view label) {
  // The operation name comes from the caller, so it goes through excerpt_for_message before
  // entering the text, while the label is used as it stands.
  return "window." + excerpt_for_message(op) + " not allowed on window `" + std::string(label) +
         "`: not in the permission set";
}

}  // namespace ql
