/*
 * Posts the text and target as JSON to the vendor host and turns the answer into an EngineResult.
 * The reply passes from request_json through translation_reader to read_vendor_reply, which relies
 * on read_proxy_resp to check its shape before any member is used. The waiting form wraps the one
 * that takes a callback.
 */
#include "translate/vendor_proxy.hpp"

#include <algorithm>

#include "app/record_reader.hpp"

namespace ql {

std::optional<ProxyResp> read_proxy_resp(const json& value,
                                         const std::vector<std::string>& top_level_keys) {
  using arg::String;
  // The client bounds the reply already; its translation may be longer than what was sent.
  using Translation = arg::Text<arg::kMaxValueBytes>;
  // Built on the first call and shared by later ones; it is not changed after that.
  static const RecordShape<ProxyResp> shape{
      "struct ProxyResp",
      {field<arg::Bool>("ok", &ProxyResp::ok, true), field<Translation>("text", &ProxyResp::text),
       field<String>("detected", &ProxyResp::detected), field<String>("engine", &ProxyResp::engine),
       field<String>("message", &ProxyResp::message)},
      1};
  // A member named twice is no record, whichever value would win.
  for (const auto& field : shape.fields) {
    // The parsed object holds one value per name, so a repeated member shows only in the list of
    // names as they arrived. Names outside the shape may repeat.
    if (std::count(top_level_keys.begin(), top_level_keys.end(), field.name) > 1)
      return std::nullopt;
  }
  auto resp = read_record(value, shape);
  if (!resp) return std::nullopt;
  return std::move(resp).value();
}

namespace {

EngineResult read_vendor_reply(const JsonReply& reply) {
  // The status is not examined: a refusal arrives as ok false with a message.
  std::optional<ProxyResp> resp = read_proxy_resp(reply.body, reply.top_level_keys);
  // Two kinds of failure: a body that is no ProxyResp gets the decoding text, while a well-formed
  // refusal gets the proxy's own message, or a fixed one if that is empty.
  if (!resp) return fail(decoding_failure_text());
  if (!resp->ok) return fail(resp->message.empty() ? "官方代理返回失败" : resp->message);
  TranslateResult result;
  result.text = resp->text;
  result.detected = resp->detected;
  // A fixed label. The reply's own engine member is not passed on, though a wrong type there still
  // makes the reply unreadable.
  result.engine = "免费翻译";
  return result;
}

}  // namespace

void translate_vendor_proxy(const EngineContext& ctx, const std::string& text,
                            const std::string& target, EngineDone done) {
  ordered_json body = ordered_json::object();
  body["text"] = text;
  body["tl"] = target;

  HttpRequest request;
  request.method = "POST";
  request.url = ctx.hosts.vendor + "/api/translate";
  request.headers = {{"Content-Type", "application/json"}};
  // Invalid UTF-8 in the text is sent as U+FFFD; the default handler would throw instead.
  request.body = body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);

  request_json(ctx, std::move(request), true,
               translation_reader(text, "官方代理未返回译文", read_vendor_reply, std::move(done)));
}

EngineResult translate_vendor_proxy(const EngineContext& ctx, const std::string& text,
                                    const std::string& target) {
  return wait_for_engine(
      [&](EngineDone done) { translate_vendor_proxy(ctx, text, target, std::move(done)); });
}

}  // namespace ql
