#include "translate/vendor_proxy.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace ql {
namespace {

constexpr std::array<std::string_view, 5> kMembers = {"ok", "text", "detected", "engine",
                                                      "message"};

// Member i of the record (0 is `ok`); false when the value has the wrong type.
bool read_member(ProxyResp& resp, std::size_t index, const json& value) {
  if (index == 0) {
    if (!value.is_boolean()) return false;
    resp.ok = value.get<bool>();
    return true;
  }
  if (!value.is_string()) return false;
  std::array<std::string*, 4> strings = {&resp.text, &resp.detected, &resp.engine, &resp.message};
  *strings[index - 1] = value.get<std::string>();
  return true;
}

}  // namespace

std::optional<ProxyResp> read_proxy_resp(const json& value,
                                         const std::vector<std::string>& top_level_keys) {
  ProxyResp resp;
  if (value.is_object()) {
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      if (std::count(top_level_keys.begin(), top_level_keys.end(), kMembers[i]) > 1) {
        return std::nullopt;
      }
      auto it = value.find(kMembers[i]);
      if (it == value.end()) {
        if (i == 0) return std::nullopt;
        continue;
      }
      if (!read_member(resp, i, *it)) return std::nullopt;
    }
    return resp;
  }
  if (value.is_array()) {
    if (value.empty() || value.size() > kMembers.size()) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!read_member(resp, i, value[i])) return std::nullopt;
    }
    return resp;
  }
  return std::nullopt;
}

EngineResult translate_vendor_proxy(const EngineContext& ctx, const std::string& text,
                                    const std::string& target) {
  ordered_json body = ordered_json::object();
  body["text"] = text;
  body["tl"] = target;

  HttpRequest request;
  request.method = "POST";
  request.url = ctx.hosts.vendor + "/api/translate";
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);

  std::vector<std::string> keys;
  auto reply = send_for_json(ctx.client, std::move(request), &keys);
  if (!reply) return reply.error();
  // The status is not examined: a refusal arrives as ok false with a message.
  std::optional<ProxyResp> resp = read_proxy_resp(reply->body, keys);
  if (!resp) return fail(decoding_failure_text());
  if (!resp->ok) return fail(resp->message.empty() ? "官方代理返回失败" : resp->message);
  TranslateResult result;
  result.text = resp->text;
  result.detected = resp->detected;
  result.engine = "免费翻译";
  return result;
}

}  // namespace ql
