#pragma once
// check_app_update: fetches the vendor's version document from any http(s) base the page
// names (a self-hosted service publishes its own), or from the vendor API base.
#include <chrono>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/command.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

inline constexpr std::chrono::seconds kUpdateCheckTimeout{8};
inline constexpr const char* kVersionDocumentPath = "/api/v1/public/app/version";

Result<HttpRequest> plan_update_request(const std::string& vendor_base,
                                        const std::optional<std::string>& base);

Result<json> read_update_reply(long status, const std::string& body);

// Answers `reply` with the version document; returns at once.
void check_app_update(App& app, const std::string& vendor_base,
                      const std::optional<std::string>& base, const Reply& reply);

}  // namespace ql
