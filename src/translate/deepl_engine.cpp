/*
 * Translates through DeepL with one POST to /v2/translate. The callback form builds the request
 * and hands it to request_json; translation_reader then runs read_deepl_reply on the answer and
 * turns a blank translation of non-blank text into a failure. The other form wraps the first and
 * blocks until the outcome arrives.
 */
#include "translate/deepl_engine.hpp"

#include "translate/text_rules.hpp"

namespace ql {

std::string deepl_target_lang(const std::string& target) {
  if (target == "zh" || target == "zh-CN" || target == "zh-TW") return "ZH";
  if (target == "en") return "EN-US";
  // Without a "-", find gives npos and substr keeps the whole code: "ja" gives "JA", "pt-BR" gives
  // "PT". Only the bare "en" becomes EN-US, so "en-GB" ends as "EN".
  return unicode_upper(target.substr(0, target.find('-')));
}

bool is_deepl_free_key(const std::string& key) {
  return key.ends_with(":fx");
}

namespace {

EngineResult read_deepl_reply(const JsonReply& reply) {
  // The body is already parsed by now, so an error page that is not JSON has failed earlier with
  // the decoding text.
  if (!is_success_status(reply.status)) {
    return fail("DeepL 返回 " + HttpClient::status_text(reply.status) + "（检查 Key）");
  }
  const json& answer = reply.body;
  static const json::json_pointer text_at("/translations/0/text");
  static const json::json_pointer detected_at("/translations/0/detected_source_language");
  const std::string* translation = string_at(answer, text_at);
  if (!translation) return fail("DeepL 响应格式异常");
  TranslateResult result;
  result.text = *translation;
  if (const std::string* detected = string_at(answer, detected_at)) result.detected = *detected;
  result.engine = "DeepL";
  return result;
}

}  // namespace

void translate_deepl(const EngineContext& ctx, const std::string& text, const std::string& target,
                     const TSettings& settings, EngineDone done) {
  const std::string& key = settings.deeplKey;  // exactly as stored, blanks included
  ordered_json body = ordered_json::object();
  body["text"] = ordered_json::array({text});
  body["target_lang"] = deepl_target_lang(target);

  HttpRequest request;
  request.method = "POST";
  request.url =
      (is_deepl_free_key(key) ? ctx.hosts.deepl_free : ctx.hosts.deepl_pro) + "/v2/translate";
  request.headers = {{"Authorization", "DeepL-Auth-Key " + key},
                     {"Content-Type", "application/json"}};
  // Bytes that are not valid UTF-8 go out as U+FFFD; the default handler would throw here.
  request.body = body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);

  request_json(ctx, std::move(request), false,
               translation_reader(text, "DeepL 未返回译文", read_deepl_reply, std::move(done)));
}

EngineResult translate_deepl(const EngineContext& ctx, const std::string& text,
                             const std::string& target, const TSettings& settings) {
  return wait_for_engine(
      [&](EngineDone done) { translate_deepl(ctx, text, target, settings, std::move(done)); });
}

}  // namespace ql
