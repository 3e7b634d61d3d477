#pragma once
// The page-side operations on a page's own window, checked against the permission set.
#include <functional>
#include <string>

#include "core/json.hpp"
#include "host/page_window.hpp"

namespace ql::host {

class WebHost;

using OpReply = std::function<void(bool ok, std::string payload)>;

// Runs op for the window that asked; refuses what the permission set does not grant.
void run_window_op(WebHost& host, PageWindow& window, const std::string& op, const json& args,
                   const OpReply& reply);

}  // namespace ql::host
