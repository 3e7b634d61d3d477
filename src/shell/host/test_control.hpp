#pragma once
// Test builds only: a Unix socket through which end-to-end tests run script in a window's
// page. Each connection sends {"window": LABEL, "script": EXPRESSION} as one line; the
// expression's value (a promise is awaited) comes back as {"ok": true, "value": ...} or
// {"ok": false, "error": TEXT}.
#include <memory>
#include <string>

namespace ql::host {

class WebHost;

class TestControl {
 public:
  virtual ~TestControl() = default;
};

// Starts listening at path (mode 0600). Returns null in builds without test hooks.
std::unique_ptr<TestControl> start_test_control(WebHost& host, const std::string& path);

}  // namespace ql::host
