/*
 * Builds the request for the version document and reads its answer. The planner picks a base,
 * appends the fixed document path and lets through only http and https; check_app_update rejects
 * the reply if that fails and otherwise hands the request on with a small reader that sorts
 * transport failures from HTTP replies. Local failures use the same error wording as the HTTP
 * client's.
 */
#include "cloud/update_check.hpp"

#include "app/remote_answer.hpp"
#include "cloud/web_url.hpp"
#include "core/concat.hpp"
#include "core/http_errors.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

// A version document is a few hundred bytes.
constexpr std::size_t kMaxDocumentBytes = 1u << 20;

std::string request_failure(std::string text) {
  return friendly_http_error(HttpError{HttpError::Kind::other, 0, std::move(text)});
}

}  // namespace

Result<HttpRequest> plan_update_request(const std::string& vendor_base,
                                        const std::optional<std::string>& base) {
  // Only an absent base falls back to the vendor's. A blank one is trimmed to nothing, leaving
  // just the document path, which has no scheme and fails to parse.
  std::string chosen = trim_white_space(base.value_or(vendor_base));
  while (!chosen.empty() && chosen.back() == '/') chosen.pop_back();

  auto url = parse_web_url(concat(chosen, kVersionDocumentPath));
  if (!url) return fail(request_failure("builder error: relative URL without a base"));
  // The parser also accepts schemes such as file:, which come back without a host, so the scheme
  // must be checked before the address is used.
  if (url->scheme != "http" && url->scheme != "https") {
    return fail(request_failure("builder error: URL scheme is not allowed"));
  }
  HttpRequest request;
  request.url = url->request_address();
  request.timeout = kUpdateCheckTimeout;
  request.max_body_bytes = kMaxDocumentBytes;
  return request;
}

Result<json> read_update_reply(long status, const std::string& body) {
  if (status < 200 || status > 299) {
    return fail(concat("云端服务响应异常 (HTTP ", HttpClient::status_text(status), ")"));
  }
  json value = parse_remote_json(body);
  // Unlike cloud_fetch, a 2xx reply that is not JSON is a failure here.
  if (value.is_discarded()) return fail(request_failure("error decoding response body"));
  return value;
}

void check_app_update(App& app, const std::string& vendor_base,
                      const std::optional<std::string>& base, const Reply& reply) {
  auto request = plan_update_request(vendor_base, base);
  if (!request) {
    reply.reject(request.error().message);
    return;
  }
  answer_from_request(
      app, *request,
      [](const HttpResult& outcome) -> Result<json> {
        if (!outcome) return fail(friendly_http_error(outcome.error()));
        return read_update_reply(outcome->status, outcome->body);
      },
      reply, "check_app_update");
}

}  // namespace ql
