#include "cloud/update_check.hpp"

#include "cloud/web_url.hpp"
#include "core/concat.hpp"
#include "core/http_errors.hpp"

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
  std::string chosen = base.value_or(vendor_base);
  const char* blanks = " \t\n\r\f\v";
  std::size_t begin = chosen.find_first_not_of(blanks);
  chosen = begin == std::string::npos
               ? std::string{}
               : chosen.substr(begin, chosen.find_last_not_of(blanks) - begin + 1);
  while (!chosen.empty() && chosen.back() == '/') chosen.pop_back();

  auto url = parse_web_url(concat(chosen, kVersionDocumentPath));
  if (!url) return fail(request_failure("builder error: relative URL without a base"));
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
  if (value.is_discarded()) return fail(request_failure("error decoding response body"));
  return value;
}

Result<json> check_app_update(App& app, const std::string& vendor_base,
                              const std::optional<std::string>& base) {
  QL_TRY_ASSIGN(HttpRequest request, plan_update_request(vendor_base, base));
  const auto& client = app.state().http_client;
  if (!client) return fail("http client unavailable");
  auto response = client->perform(request);
  if (!response) return fail(friendly_http_error(response.error()));
  return read_update_reply(response->status, response->body);
}

}  // namespace ql
