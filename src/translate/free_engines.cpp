/*
 * Translates through Google's and Youdao's keyless web interfaces. Each callback form builds its
 * request and passes it to with_cooldown with a reader that turns the JSON reply into a result or
 * an error text. The cool-down stamps live in the context, one per engine, so a failure in one
 * call makes later calls to that engine fail without a request until the period ends. The forms
 * without a callback block on the others.
 */
#include "translate/free_engines.hpp"

#include <algorithm>

#include "core/clock.hpp"
#include "core/utf8.hpp"
#include "translate/text_rules.hpp"

namespace ql {
namespace {

constexpr const char* kGoogleLabel = "免费翻译";
constexpr const char* kYoudaoLabel = "有道·极速";
constexpr const char* kGoogleMissingText = "免费接口未返回译文";
constexpr const char* kYoudaoMissingText = "有道返回为空";

EngineResult google_reply_to_result(const JsonReply& reply) {
  if (reply.status == 429) {
    return fail("免费接口限流（429）：本机 IP 请求过于频繁，已尝试自动备用引擎");
  }
  if (!is_success_status(reply.status)) {
    return fail("免费接口返回 " + HttpClient::status_text(reply.status));
  }
  const json& body = reply.body;
  if (!body.is_array() || body.empty() || !body[0].is_array()) {
    return fail("免费接口响应格式异常");
  }
  std::string text;
  for (const json& segment : body[0]) {
    if (!segment.is_array()) continue;
    // A segment whose first item is not a string adds no text, yet its source is still counted for
    // line breaks below.
    if (!segment.empty() && segment[0].is_string())
      text += segment[0].get_ref<const std::string&>();
    // Item 1 is the segment's source text; each '\n' in it adds one break after the translation,
    // so ["A", "a\n\n"] appends "A" and two breaks.
    if (segment.size() >= 2 && segment[1].is_string()) {
      const auto& source = segment[1].get_ref<const std::string&>();
      text.append(static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n')), '\n');
    }
  }
  TranslateResult result;
  // Also drops the breaks added after the last segment. A reply of nothing but blanks becomes
  // empty, which require_translation then rejects if text was expected.
  result.text = trim_white_space_end(text);
  if (body.size() >= 3 && body[2].is_string()) result.detected = body[2].get<std::string>();
  result.engine = kGoogleLabel;
  return result;
}

// Judges the reply by its body alone; the HTTP status is not looked at. A reply without errorCode
// goes on to the translation check.
EngineResult youdao_reply_to_result(const JsonReply& reply) {
  const json& body = reply.body;
  if (body.is_object()) {
    auto code = body.find("errorCode");
    if (code != body.end()) {
      // Only the integer 0 and the string "0" mean success; 0.0 does not.
      bool ok = code->is_number_unsigned() ? code->get<std::uint64_t>() == 0
                : code->is_number_integer()
                    ? code->get<std::int64_t>() == 0
                    : code->is_string() && code->get_ref<const std::string&>() == "0";
      // The code is printed as JSON, so a string keeps its quotes: errorCode "108" with msg "x"
      // ends in "108" x, while the number 108 has none.
      if (!ok) {
        auto msg = body.find("msg");
        std::string message = msg != body.end() && msg->is_string() ? msg->get<std::string>() : "";
        // Printing recurses once per level: the reply's depth was bounded when it was read.
        return fail("有道返回错误码 " + code->dump(-1, ' ', false, json::error_handler_t::replace) +
                    " " + message);
      }
    }
  }
  auto translation = body.is_object() ? body.find("translation") : body.end();
  if (!body.is_object() || translation == body.end() || !translation->is_array()) {
    return fail("有道响应缺少译文");
  }
  std::string text;
  // A flag rather than a test for empty text, so blank lines keep their place: ["", "b"] gives
  // "\nb", and ["a", null, "b"] gives "a\n\nb".
  bool first = true;
  for (const json& line : *translation) {
    if (!first) text += '\n';
    first = false;
    if (line.is_string()) text += line.get_ref<const std::string&>();
  }

  TranslateResult result;
  result.text = std::move(text);
  if (auto pair = body.find("l"); pair != body.end() && pair->is_string()) {
    const auto& l = pair->get_ref<const std::string&>();
    // Keeps the part before the first '2': "en2zh-CHS" gives "en". Without a '2' the whole string
    // is kept.
    result.detected = l.substr(0, l.find('2'));
  }
  result.engine = kYoudaoLabel;
  return result;
}

// Runs one request of a free engine under its cool-down: refused while cooling, and every
// failure past that point (transport, decoding, status, shape) starts the period anew.
void with_cooldown(const EngineContext& ctx, std::atomic<std::uint64_t>& stamp,
                   std::uint64_t period, const char* cooling_text, HttpRequest request,
                   std::function<EngineResult(const JsonReply&)> read, EngineDone done) {
  // A refusal calls done before returning and leaves the stamp alone, so repeated tries do not
  // lengthen the cool-down.
  if (span_runs_until(stamp.load(), ctx.now(), period)) {
    done(fail(cooling_text));
    return;
  }
  // The callback may outlive the caller's frame, so it copies the clock. The stamp is held by
  // reference and must outlive the request.
  request_json(ctx, std::move(request), false,
               [now = ctx.now, &stamp, period, read = std::move(read),
                done = std::move(done)](Result<JsonReply> reply) {
                 EngineResult result = reply ? read(reply.value()) : EngineResult(reply.error());
                 // Counted from when the failure is read, not from when the request was sent. It
                 // must come before done: translate_dispatch starts its backup chain inside done,
                 // and that chain's first engine is Youdao again, which has to find its stamp set
                 // to be refused.
                 if (!result) stamp.store(now() + period);
                 done(std::move(result));
               });
}

}  // namespace

HttpRequest google_request(const std::string& base, const std::string& text,
                           const std::string& target) {
  HttpRequest request;
  request.url = base + "/translate_a/single?client=gtx&sl=auto&tl=" + form_encode(target) + "&dt=t";
  const std::string query = "q=" + form_encode(text);
  // The 1 is for the joining '&'. Sizes are taken after encoding, where one Chinese character of
  // three UTF-8 bytes takes nine, as in %E4%BD%A0. A longer query moves to a POST body, while the
  // language parameters stay in the URL.
  if (request.url.size() + 1 + query.size() <= GOOGLE_MAX_GET_URL_BYTES) {
    request.url += '&' + query;
  } else {
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = query;
  }
  return request;
}

std::string youdao_target_lang(const std::string& target) {
  if (target == "zh" || target == "zh-CN") return "zh-CHS";
  if (target == "zh-TW") return "zh-CHT";
  return target;
}

// The blank check runs inside the reader, so an empty translation counts as a failure and starts
// the cool-down too. Only the flag is captured, not the text.
void translate_google_free(const EngineContext& ctx, const std::string& text,
                           const std::string& target, EngineDone done) {
  with_cooldown(
      ctx, ctx.google_cooldown_until, GOOGLE_COOLDOWN_MS, kGoogleCoolingText,
      google_request(ctx.hosts.google, text, target),
      [expected = expects_translation(text)](const JsonReply& reply) {
        return require_translation(google_reply_to_result(reply), expected, kGoogleMissingText);
      },
      std::move(done));
}

void translate_youdao(const EngineContext& ctx, const std::string& text, const std::string& target,
                      EngineDone done) {
  HttpRequest request;
  request.method = "POST";
  request.url = ctx.hosts.youdao + "/trans";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // Only this leading part is translated, so the blank check below is made on it: if it is all
  // blanks, an empty answer is accepted even when the rest of the text is not.
  const std::string sent = first_scalars(text, YOUDAO_MAX_CHARS);
  request.body =
      "q=" + form_encode(sent) + "&from=auto&to=" + form_encode(youdao_target_lang(target));
  // The sent part is a prefix, so fewer bytes means that something was cut. Only then does the
  // result carry translatedChars.
  const bool cut = sent.size() < text.size();
  with_cooldown(
      ctx, ctx.youdao_cooldown_until, YOUDAO_COOLDOWN_MS, kYoudaoCoolingText, std::move(request),
      [cut, expected = expects_translation(sent)](const JsonReply& reply) {
        EngineResult result =
            require_translation(youdao_reply_to_result(reply), expected, kYoudaoMissingText);
        if (result && cut) result.value().translatedChars = YOUDAO_MAX_CHARS;
        return result;
      },
      std::move(done));
}

EngineResult translate_google_free(const EngineContext& ctx, const std::string& text,
                                   const std::string& target) {
  // Capturing by reference works because this frame stays until the outcome is in. While cooling,
  // the outcome is set before the wait begins, so the call returns at once.
  return wait_for_engine(
      [&](EngineDone done) { translate_google_free(ctx, text, target, std::move(done)); });
}

EngineResult translate_youdao(const EngineContext& ctx, const std::string& text,
                              const std::string& target) {
  return wait_for_engine(
      [&](EngineDone done) { translate_youdao(ctx, text, target, std::move(done)); });
}

}  // namespace ql
