#pragma once
// The one HTTP client of the process (libcurl). Every remote request goes through it, sharing
// one connection cache, DNS cache and TLS session cache. All transfers run on one network
// thread of the client's own, so requests that wait on the network hold no other thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace ql {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Where a redirect may lead. Whatever this says, a transfer that began on https never goes on
// over http: a redirect there fails the request before anything is sent.
enum class Redirects {
  none,       // the 3xx reply is the answer
  same_host,  // followed (at most 10) while they stay on the host the request was sent to
  any_host,   // followed anywhere (a download whose address may be served from elsewhere)
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // names must be tokens; control characters (tab aside) in values refused
  std::string body;     // sent when method is not GET/HEAD, or when non-empty
  std::size_t max_body_bytes = 32u << 20;  // a larger reply fails instead of growing memory
  // Replaces the whole-request time-out for this request only (the update check uses one).
  std::optional<std::chrono::milliseconds> timeout;
  // The user's text and keys go only to the host the request names.
  Redirects redirects = Redirects::same_host;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;  // names lower-cased, in the order received (of the final response)
  std::string body;
};

// A failed request. `kind` lets callers word the failure without parsing texts.
struct HttpError {
  // cancelled: the client shut down (the program is quitting) before the reply came.
  enum class Kind { timeout, connect, other, cancelled };
  Kind kind = Kind::other;
  int curl_code = 0;
  std::string text;  // the client's own one-line description
};

using HttpResult = Result<HttpResponse, HttpError>;
using HttpDone = std::function<void(HttpResult)>;

// A CA file holds a few hundred kilobytes at most; the system's whole bundle is about 200.
inline constexpr std::size_t kMaxCaFileBytes = 4u << 20;

struct HttpClientOptions {
  std::string user_agent = "Mozilla/5.0 Quorlin/2.0";
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds request_timeout{12000};
  // Added trust for tests that serve https on loopback; when empty, QL_CA_BUNDLE is read. Only
  // a regular file of at most kMaxCaFileBytes is read; anything else fails create().
  std::string extra_ca_file;
};

class HttpClient {
 public:
  static Result<std::shared_ptr<HttpClient>> create(const HttpClientOptions& options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Returns at once; `done` is called exactly once with the outcome. It runs on the network
  // thread (on the caller's, before start returns, for a request refused as malformed or one
  // made after shut_down), so it must be quick and must not block: hand real work on.
  void start(const HttpRequest& request, HttpDone done) const;

  // Blocking; call from a task, never from the event-loop thread nor from a `done`.
  HttpResult perform(const HttpRequest& request) const;

  // For the way out: every transfer in flight or queued ends now with a cancelled error, later
  // requests are refused the same way, and the network thread has ended when this returns.
  void shut_down();

  // The standard reason phrase of a status ("Forbidden"), or "<unknown status code>".
  static std::string reason_phrase(long status);
  // "403 Forbidden"
  static std::string status_text(long status);

  struct Impl;

 private:
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ql
