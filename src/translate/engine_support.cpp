#include "translate/engine_support.hpp"

#include "app/config.hpp"
#include "core/http_errors.hpp"
#include "core/text_charset.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

// Engine replies are small; anything near this is not a translation.
constexpr std::size_t kMaxReplyBytes = 8u << 20;

void override_from(const Environment& environment, const char* variable, std::string& base) {
  if (auto value = environment.non_empty(variable)) base = std::move(*value);
}

// The bases are joined with paths that start with "/".
void drop_trailing_slashes(std::string& base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
}

}  // namespace

EngineHosts::EngineHosts() : vendor(kVendorApiOrigin) {}

EngineHosts EngineHosts::from(const Environment& environment) {
  EngineHosts hosts;
  override_from(environment, "QL_BASE_GOOGLE", hosts.google);
  override_from(environment, "QL_BASE_YOUDAO", hosts.youdao);
  override_from(environment, "QL_BASE_DEEPL_FREE", hosts.deepl_free);
  override_from(environment, "QL_BASE_DEEPL_PRO", hosts.deepl_pro);
  // Used as given, like the page's own base.
  override_from(environment, "QL_BASE_OPENAI", hosts.openai);
  override_from(environment, "QL_BASE_VENDOR", hosts.vendor);
  for (std::string* base :
       {&hosts.google, &hosts.youdao, &hosts.deepl_free, &hosts.deepl_pro, &hosts.vendor}) {
    drop_trailing_slashes(*base);
  }
  return hosts;
}

std::string decoding_failure_text() {
  return friendly_http_error(HttpError{HttpError::Kind::other, 0, "error decoding response body"});
}

bool expects_translation(std::string_view text) {
  return !trim_white_space(text).empty();
}

EngineResult require_translation(EngineResult result, bool expected,
                                 std::string_view missing_text) {
  if (result && expected && trim_white_space(result->text).empty())
    return fail(std::string(missing_text));
  return result;
}

JsonReplyDone translation_reader(std::string_view text, std::string missing_text, ReplyReader read,
                                 EngineDone done) {
  return [expected = expects_translation(text), missing_text = std::move(missing_text),
          read = std::move(read), done = std::move(done)](Result<JsonReply> reply) {
    if (!reply) return done(EngineResult(reply.error()));
    done(require_translation(read(reply.value()), expected, missing_text));
  };
}

bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

const json* find_at(const json& value, const json::json_pointer& pointer) {
  try {
    return &value.at(pointer);
  } catch (const json::exception&) {
    return nullptr;
  }
}

const std::string* string_at(const json& value, const json::json_pointer& pointer) {
  const json* found = find_at(value, pointer);
  return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

namespace {

// The body as UTF-8 text: in the charset the reply names, and with every byte that is not
// part of a character read as U+FFFD. One stray byte in a translation is the service's
// slip, not a reason to throw the translation away and cool the engine down.
std::string reply_text(const HttpResponse& response) {
  std::string charset;
  for (const auto& [name, value] : response.headers) {
    if (name == "content-type") charset = content_type_charset(value);
  }
  return text_as_utf8(response.body, charset);
}

// The reply's JSON (the whole body, whatever the status) or the user text of its failure.
Result<JsonReply> read_json_reply(HttpResult response, std::vector<std::string>* top_level_keys) {
  if (!response) return fail(friendly_http_error(response.error()));
  JsonReply reply;
  reply.status = response->status;
  json::parser_callback_t note_keys = nullptr;
  if (top_level_keys) {
    note_keys = [top_level_keys](int depth, json::parse_event_t event, json& parsed) {
      if (event == json::parse_event_t::key && depth == 1) {
        top_level_keys->push_back(parsed.get<std::string>());
      }
      return true;
    };
  }
  reply.body = parse_remote_json(reply_text(*response), note_keys);
  if (reply.body.is_discarded()) return fail(decoding_failure_text());
  return reply;
}

}  // namespace

Result<JsonReply> send_for_json(const HttpClient& client, HttpRequest request,
                                std::vector<std::string>* top_level_keys) {
  request.max_body_bytes = kMaxReplyBytes;
  return read_json_reply(client.perform(request), top_level_keys);
}

void request_json(const EngineContext& ctx, HttpRequest request, bool list_top_level_keys,
                  JsonReplyDone done) {
  request.max_body_bytes = kMaxReplyBytes;
  auto resume = ctx.resume;
  ctx.client.start(
      request, [resume, list_top_level_keys, done = std::move(done)](HttpResult response) mutable {
        auto read = [list_top_level_keys, done = std::move(done),
                     response = std::move(response)]() mutable {
          std::vector<std::string> keys;
          Result<JsonReply> reply =
              read_json_reply(std::move(response), list_top_level_keys ? &keys : nullptr);
          if (reply) reply.value().top_level_keys = std::move(keys);
          done(std::move(reply));
        };
        if (resume) {
          resume(std::move(read));
        } else {
          read();
        }
      });
}

}  // namespace ql
