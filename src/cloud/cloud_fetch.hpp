#pragma once
// cloud_fetch: the pages' one way to the vendor's cloud API. Only the vendor host over https
// passes; the request goes to the address rebuilt from the checked parts, follows no redirect
// (a 307 would carry a posted password to any host) and reads a bounded reply. Nothing of the
// address, the token or either body is logged.
#include <chrono>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/command.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace ql {

inline constexpr std::size_t kMaxCloudReplyBytes = 8u << 20;
inline constexpr std::chrono::seconds kCloudTimeout{10};
inline constexpr std::chrono::seconds kCloudAiTimeout{60};

// The vendor API base as configured: the scheme, the host and an optional port.
struct VendorApi {
  std::string base;  // without trailing "/"
  std::string host;  // as the URL rules normalise it; empty when the base is not a URL
};
VendorApi vendor_api(std::string base);

struct CloudCall {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::string> token;
  std::optional<json> body;
};

// The request for one call, or the refusal text; nothing is sent here.
Result<HttpRequest> plan_cloud_request(const VendorApi& vendor, const CloudCall& call);

// What the page gets for a reply read whole.
Result<json> read_cloud_reply(long status, const std::string& body);

// What the page gets for the request's outcome, failed or not.
Result<json> read_cloud_outcome(const HttpResult& outcome);

// Answers `reply` once the vendor has answered; returns at once.
void cloud_fetch(App& app, const VendorApi& vendor, const CloudCall& call, const Reply& reply);

}  // namespace ql
