/*
 * Turns a page's call into one checked HTTP request, and the vendor's answer into a JSON value or
 * an error text. Planning and reading touch no application state; cloud_fetch joins them,
 * rejecting at once when the plan is refused and otherwise passing the request on together with
 * the reader of its outcome. The host check relies on the vendor's base and the page's address
 * going through the same URL parser.
 */
#include "cloud/cloud_fetch.hpp"

#include "app/remote_answer.hpp"
#include "cloud/web_url.hpp"
#include "core/concat.hpp"
#include "core/http_errors.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

constexpr const char* kAiPathEnd = "/translate/ai";

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A control character (tab aside) or DEL would end the header line early or be refused by
// the client after the checks; refused here with the client's own wording.
bool fits_in_header(const std::string& value) {
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

std::string unbuildable_request_text() {
  return friendly_http_error(
      HttpError{HttpError::Kind::other, 0, "invalid HTTP header value (header Authorization)"});
}

// "message" is consulted only when there is no "error" key. An "error" that is empty or not a
// string gives the status text, even if a usable "message" stands beside it.
std::string refusal_of(const json& value, long status) {
  if (value.is_object()) {
    if (auto error = value.find("error"); error != value.end()) {
      if (error->is_string() && !error->get_ref<const std::string&>().empty()) {
        return error->get<std::string>();
      }
      return concat("服务端返回 HTTP ", std::to_string(status));
    }
    if (auto message = value.find("message"); message != value.end() && message->is_string() &&
                                              !message->get_ref<const std::string&>().empty()) {
      return message->get<std::string>();
    }
  }
  return concat("服务端返回 HTTP ", std::to_string(status));
}

}  // namespace

VendorApi vendor_api(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  VendorApi vendor{std::move(base), {}};
  if (auto parsed = parse_web_url(vendor.base)) vendor.host = parsed->host;
  return vendor;
}

Result<HttpRequest> plan_cloud_request(const VendorApi& vendor, const CloudCall& call) {
  auto url = parse_web_url(call.url);
  if (!url) return fail("云端请求地址无效");
  if (url->scheme != "https" || vendor.host.empty() || url->host != vendor.host) {
    return fail("云端代理仅允许访问 Quorlin 官方 API");
  }
  // The rebuilt address would drop a user name or password silently; refusing tells the page that
  // they are not used.
  if (url->has_credentials()) return fail("云端请求地址不得包含认证信息");
  std::string method = upper_ascii(call.method.value_or("GET"));
  if (method != "GET" && method != "POST") return fail("云端代理仅支持 GET/POST");

  HttpRequest request;
  request.method = std::move(method);
  request.url = url->request_address();
  // Tested on the parsed path, so a query does not hide the ending: "/v1/translate/ai?x=1" still
  // gets the 60 seconds.
  request.timeout = ends_with(url->path, kAiPathEnd) ? kCloudAiTimeout : kCloudTimeout;
  request.redirects = Redirects::none;
  request.max_body_bytes = kMaxCloudReplyBytes;
  if (call.token) {
    // A token of nothing but white space counts as none, and the request goes out without an
    // Authorization header.
    std::string token = trim_white_space(*call.token);
    if (!token.empty()) {
      if (!fits_in_header(token)) return fail(unbuildable_request_text());
      request.headers.emplace_back("Authorization", concat("Bearer ", token));
    }
  }
  if (call.body && !call.body->is_null()) {
    // By default dump throws on a string that is not valid UTF-8; with replace, the bad bytes
    // become U+FFFD and the request is still built.
    request.body = call.body->dump(-1, ' ', false, json::error_handler_t::replace);
    request.headers.emplace_back("Content-Type", "application/json");
  }
  return request;
}

Result<json> read_cloud_reply(long status, const std::string& body) {
  json value = parse_remote_json(body);
  if (value.is_discarded()) value = json{{"ok", false}, {"httpStatus", status}};
  if (status >= 200 && status <= 299) return value;
  return fail(refusal_of(value, status));
}

Result<json> read_cloud_outcome(const HttpResult& outcome) {
  if (!outcome) {
    // The client's one sign of a reply cut off at the cap.
    if (outcome.error().text.rfind("response body larger than", 0) == 0) {
      // The shift by 20 turns bytes into MiB: 8388608 gives 8.
      return fail(
          concat("云端回复超过 ", std::to_string(kMaxCloudReplyBytes >> 20), " MiB 上限，已拒绝"));
    }
    return fail(friendly_http_error(outcome.error()));
  }
  return read_cloud_reply(outcome->status, outcome->body);
}

void cloud_fetch(App& app, const VendorApi& vendor, const CloudCall& call, const Reply& reply) {
  auto request = plan_cloud_request(vendor, call);
  if (!request) {
    reply.reject(request.error().message);
    return;
  }
  answer_from_request(app, *request, read_cloud_outcome, reply, "cloud_fetch");
}

}  // namespace ql
