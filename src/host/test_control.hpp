#pragma once
// Test builds only: a Unix socket through which end-to-end tests run script in a window's
// page. Each connection sends {"window": LABEL, "script": EXPRESSION} as one line; the
// expression's value (a promise is awaited) comes back as {"ok": true, "value": ...} or
// {"ok": false, "error": TEXT}.
#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace ql::host {

class WebHost;

class TestControl {
 public:
  virtual ~TestControl() = default;
};

// Starts listening at path (mode 0600). Returns null in builds without test hooks.
std::unique_ptr<TestControl> start_test_control(WebHost& host, const std::string& path);

// Test builds inject `window.__QL_TEST__` into every page: native events sent by name
// (emitNative), windows created by label before their own features exist (createWindow),
// what a window's last right-click menu offered and kept (contextMenu), and a call answered
// from a thread that holds it last (answerFromThread). Empty in other builds.
const char* test_page_script();

// Answers a {kind: "test"} message; false when test hooks are not compiled in.
bool handle_test_message(WebHost& host, const std::string& op, const json& args,
                         const std::function<void(bool, std::string)>& reply);

}  // namespace ql::host
