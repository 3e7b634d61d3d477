#pragma once
// What every engine request shares: the hosts (settings with environment overrides), the
// client, the clock behind the cool-downs, and reading a reply as JSON before its status.
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "translate/records.hpp"

namespace ql {

// Base addresses (scheme, host, optional port; the OpenAI one with its path /v1). Each may be
// replaced through an environment variable holding a full base address.
struct EngineHosts {
  std::string google = "https://translate.googleapis.com";  // QL_BASE_GOOGLE
  std::string youdao = "https://aidemo.youdao.com";         // QL_BASE_YOUDAO
  std::string deepl_free = "https://api-free.deepl.com";    // QL_BASE_DEEPL_FREE
  std::string deepl_pro = "https://api.deepl.com";          // QL_BASE_DEEPL_PRO
  std::string openai = "https://api.openai.com/v1";         // QL_BASE_OPENAI
  std::string vendor;                                       // QL_BASE_VENDOR

  EngineHosts();
  // The defaults with every QL_BASE_* variable that is set and not empty applied.
  static EngineHosts from(const Environment& environment);
};

using Clock = std::function<std::uint64_t()>;

struct EngineContext {
  const HttpClient& client;
  EngineHosts hosts;
  Clock now;  // now_ms in the program; tests drive it
  std::atomic<std::uint64_t>& google_cooldown_until;
  std::atomic<std::uint64_t>& youdao_cooldown_until;
  // Where a reply is read once it has arrived; unset, on the client's network thread. The
  // program hands replies to its task threads, so reading a large one delays no transfer.
  std::function<void(std::function<void()>)> resume;
};

// A translation, or the error text the page shows.
using EngineResult = Result<TranslateResult>;
// An engine's outcome, called exactly once, on a network or task thread; the caller's frame
// may be gone by then, so the engines keep what they need in the callback.
using EngineDone = std::function<void(EngineResult)>;

// Waits for an engine started with start(done) and gives its outcome: what the tests and the
// blocking callers use. Never on the client's network thread.
template <typename Start>
EngineResult wait_for_engine(Start start) {
  auto outcome = std::make_shared<std::promise<EngineResult>>();
  std::future<EngineResult> answer = outcome->get_future();
  start([outcome](EngineResult result) { outcome->set_value(std::move(result)); });
  return answer.get();
}

struct JsonReply {
  long status = 0;
  json body;
  std::vector<std::string> top_level_keys;  // filled when asked for
};

using JsonReplyDone = std::function<void(Result<JsonReply>)>;

// send_for_json without waiting: done gets what send_for_json would return, read where
// ctx.resume puts it. With list_top_level_keys, the reply's top_level_keys are filled.
void request_json(const EngineContext& ctx, HttpRequest request, bool list_top_level_keys,
                  JsonReplyDone done);

// Sends the request and reads the whole body as JSON, whatever the status. A failed request,
// a body that is not JSON or one nested deeper than kMaxRemoteJsonDepth gives the user text
// of friendly_http_error. With top_level_keys, the member names of a top-level object are
// listed as they came, duplicates included.
Result<JsonReply> send_for_json(const HttpClient& client, HttpRequest request,
                                std::vector<std::string>* top_level_keys = nullptr);

// The user text for a reply that cannot be read as the record an engine expects.
std::string decoding_failure_text();

// Whether a translation of this text must hold some text: any text that is not all blanks.
bool expects_translation(std::string_view text);

// A successful result without translated text (empty or blanks) of a text that expects one is
// no translation: it becomes the engine's own failure, missing_text.
EngineResult require_translation(EngineResult result, bool expected, std::string_view missing_text);

using ReplyReader = std::function<EngineResult(const JsonReply&)>;

// The completion of an engine's request for text: a failed request passes its error on,
// a reply is read by read and then held to require_translation.
JsonReplyDone translation_reader(std::string_view text, std::string missing_text, ReplyReader read,
                                 EngineDone done);

bool is_success_status(long status);

// The value a JSON pointer names, or null when any step of it is missing.
const json* find_at(const json& value, const json::json_pointer& pointer);

// The string a JSON pointer names, or null when it is missing or not a string.
const std::string* string_at(const json& value, const json::json_pointer& pointer);

}  // namespace ql
