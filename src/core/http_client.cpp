#include "core/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <pthread.h>

#include "core/desktop_proxy.hpp"
#include "core/regular_file.hpp"

namespace ql {
namespace {

constexpr const char* kAllowedProtocols = "http,https";
// The system's CA bundle is read whole into memory; a larger file is not read at all.
constexpr std::size_t kMaxSystemCaBytes = 16u << 20;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return extra.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
}

// Control characters (tab excepted) and DEL would let a value end the header line early and
// smuggle in headers of its own.
bool is_valid_header_value(const std::string& value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equals_ignore_case(h.first, name); });
}

std::string trim_ascii(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

std::string lower_ascii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The proxy environment variables curl itself honours (it ignores upper-case HTTP_PROXY).
// The list of hosts to reach directly is not among them: it names exceptions to a proxy, so
// on its own it leaves the desktop's proxy in force for every other host.
bool proxy_environment_set() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The hosts the desktop's proxy is not used for: loopback always, and those the environment
// names, read as curl reads them when it takes its proxy from there (no_proxy first).
std::string hosts_without_proxy() {
  std::string hosts = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string named = trim_ascii(value);
    // curl reads "*" as every host only when it is the whole list.
    if (named == "*") return named;
    if (!named.empty()) hosts += "," + named;
    break;
  }
  return hosts;
}

// How long the desktop's resolver is waited for on an address it has not answered for (past it
// the request goes direct, as when it cannot answer), and how long an answer stands.
constexpr std::chrono::milliseconds kProxyLookupBound{2000};
constexpr std::chrono::milliseconds kProxyAnswerKept{30000};

// What a transfer may do when it is redirected: decided from the request's own address.
struct RedirectRule {
  Redirects redirects = Redirects::same_host;
  std::string host;  // the request's host, lower-cased
  bool began_on_https = false;
};

struct Transfer {
  std::size_t max_body_bytes = 0;
  bool body_too_large = false;
  HttpResponse response;
  CURL* easy = nullptr;
  RedirectRule rule;
  long status = 0;               // of the response whose headers are arriving
  std::string refused_redirect;  // why a redirect ended the transfer; empty when none did
};

std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string value = text;
  curl_free(text);
  return value;
}

// Why following `location` (relative to the address being fetched) breaks the rule, or "".
// Read as curl reads it when it follows, so the check sees the address curl would go to.
std::string redirect_refusal(const Transfer& transfer, std::string_view location) {
  const RedirectRule& rule = transfer.rule;
  char* current = nullptr;
  curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
  UrlHandle target(curl_url());
  const std::string where(location);
  if (!target || !current || curl_url_set(target.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
      curl_url_set(target.get(), CURLUPART_URL, where.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "refused a redirect to an address that cannot be read: " + where;
  }
  const std::string scheme = lower_ascii(url_part(target.get(), CURLUPART_SCHEME));
  if (rule.began_on_https && scheme != "https") {
    return "refused a redirect from https to " + scheme + ": " +
           url_part(target.get(), CURLUPART_URL);
  }
  const std::string host = lower_ascii(url_part(target.get(), CURLUPART_HOST));
  if (rule.redirects == Redirects::same_host && host != rule.host) {
    return "refused a redirect from " + rule.host + " to another host: " + host;
  }
  return {};
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (transfer->response.body.size() + bytes > transfer->max_body_bytes) {
    transfer->body_too_large = true;
    return 0;  // makes curl abort the transfer
  }
  transfer->response.body.append(data, bytes);
  return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  auto& headers = transfer->response.headers;
  if (line.rfind("HTTP/", 0) == 0) {
    headers.clear();  // a new response (after a redirect or a 100 Continue) starts over
    transfer->status = 0;
    if (auto blank = line.find(' '); blank != std::string_view::npos) {
      transfer->status = std::strtol(std::string(line.substr(blank + 1, 3)).c_str(), nullptr, 10);
    }
  } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    if (!headers.empty()) headers.back().second.append(" ").append(trim_ascii(line));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    headers.emplace_back(lower_ascii(std::string(line.substr(0, colon))),
                         trim_ascii(line.substr(colon + 1)));
    // Checked before curl follows it, which happens once these headers are read.
    const bool redirect = transfer->status >= 300 && transfer->status <= 399;
    if (redirect && transfer->rule.redirects != Redirects::none &&
        headers.back().first == "location") {
      transfer->refused_redirect = redirect_refusal(*transfer, headers.back().second);
      if (!transfer->refused_redirect.empty()) return 0;  // makes curl abort the transfer
    }
  }
  return bytes;
}

HttpError::Kind kind_of(CURLcode code, long connect_code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Kind::timeout;
    // Failures while establishing the connection: name look-up, TCP connect, the proxy and
    // its tunnel, the TLS handshake including the check of the server's certificate.
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpError::Kind::connect;
    default:
      // A proxy that refuses the CONNECT tunnel surfaces as a receive error.
      if (connect_code >= 300) return HttpError::Kind::connect;
      return HttpError::Kind::other;
  }
}

HttpError request_error(std::string text) {
  return HttpError{HttpError::Kind::other, static_cast<int>(CURLE_URL_MALFORMAT), std::move(text)};
}

HttpError cancelled_error() {
  return HttpError{HttpError::Kind::cancelled, static_cast<int>(CURLE_ABORTED_BY_CALLBACK),
                   "request cancelled: the program is quitting"};
}

// Runs a caller's completion; one that throws must not take the network thread down.
void complete(HttpDone& done, HttpResult result) {
  try {
    if (done) done(std::move(result));
  } catch (...) {
  }
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// One request from the moment it is accepted until it completes. Curl reads the URL, the
// header list, the body and the error buffer from here while the transfer runs.
struct Job {
  HttpRequest request;
  UrlHandle url;
  std::string scheme;
  std::string origin;  // "scheme://host[:port]/", what the desktop's resolver is asked about
  std::string proxy;   // the desktop's proxy for it, "" for direct
  HeaderList headers;
  bool sends_body = false;
  EasyHandle easy;
  Transfer transfer;
  std::array<char, CURL_ERROR_SIZE> error_text{};
  curl_blob ca_blob{};
  HttpDone done;
};

// Checks and prepares what does not need the network thread; a refusal is the outcome.
Result<std::unique_ptr<Job>, HttpError> prepare(const HttpRequest& request) {
  if (!is_token(request.method)) return request_error("invalid HTTP method");
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return request_error("invalid HTTP header name");
    if (!is_valid_header_value(value)) {
      return request_error("invalid HTTP header value (header " + name + ")");
    }
  }
  auto job = std::make_unique<Job>();
  job->request = request;

  // Parsed without scheme guessing: an address without a scheme must fail here instead of
  // going out as http://.
  job->url.reset(curl_url());
  if (!job->url) return request_error("out of memory");
  if (CURLUcode rc = curl_url_set(job->url.get(), CURLUPART_URL, request.url.c_str(), 0);
      rc != CURLUE_OK) {
    return request_error(std::string("invalid request address: ") + curl_url_strerror(rc));
  }
  job->scheme = lower_ascii(url_part(job->url.get(), CURLUPART_SCHEME));
  const std::string port = url_part(job->url.get(), CURLUPART_PORT);
  job->origin = job->scheme + "://" + lower_ascii(url_part(job->url.get(), CURLUPART_HOST)) +
                (port.empty() ? "" : ":" + port) + "/";
  job->transfer.rule =
      RedirectRule{request.redirects, lower_ascii(url_part(job->url.get(), CURLUPART_HOST)),
                   job->scheme == "https"};

  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(job->headers.get(), line.c_str());
    if (next) {
      (void)job->headers.release();
      job->headers.reset(next);
    }
    return next != nullptr;
  };
  for (const auto& [name, value] : request.headers) {
    // "Name;" is curl's way to send a header with an empty value.
    if (!add_header(value.empty() ? name + ";" : name + ": " + value)) {
      return request_error("out of memory");
    }
  }
  job->sends_body = !request.body.empty() || (request.method != "GET" && request.method != "HEAD");
  // No 100-continue round trip, and no form content type invented for a body without one.
  if (!has_header(request.headers, "Expect")) add_header("Expect:");
  if (job->sends_body && !has_header(request.headers, "Content-Type")) add_header("Content-Type:");
  job->transfer.max_body_bytes = request.max_body_bytes;
  return job;
}

HttpResult outcome_of(Job& job, CURLcode code) {
  long connect_code = 0;
  curl_easy_getinfo(job.easy.get(), CURLINFO_HTTP_CONNECTCODE, &connect_code);
  curl_easy_getinfo(job.easy.get(), CURLINFO_RESPONSE_CODE, &job.transfer.response.status);
  const std::size_t limit = job.request.max_body_bytes;
  if (!job.transfer.refused_redirect.empty()) {
    return HttpError{HttpError::Kind::other, static_cast<int>(code), job.transfer.refused_redirect};
  }
  if (job.transfer.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return HttpError{HttpError::Kind::other, static_cast<int>(code),
                     "response body larger than " + std::to_string(limit) + " bytes"};
  }
  if (code != CURLE_OK) {
    std::string text = job.error_text[0] ? job.error_text.data() : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return HttpError{kind_of(code, connect_code), static_cast<int>(code), std::move(text)};
  }
  return std::move(job.transfer.response);
}

}  // namespace

// Every transfer runs on one network thread that drives a single curl multi handle, so a
// request waiting on a silent server costs a socket and a few kilobytes, never a thread.
struct HttpClient::Impl {
  HttpClientOptions options;
  ShareHandle share;
  std::string ca_bundle;  // system roots plus the extra file; empty: curl's own store
  // Asked for each request's origin; none when the environment names a proxy, which curl
  // then takes from there itself.
  std::unique_ptr<DesktopProxy> desktop_proxy;
  std::string no_proxy;  // the hosts reached directly whatever the desktop says

  MultiHandle multi;  // its connection cache lets later requests reuse connections
  std::thread network;

  std::mutex mutex;  // guards the two members below
  std::vector<std::unique_ptr<Job>> incoming;
  bool stopping = false;

  // Only the network thread touches these.
  std::map<CURL*, std::unique_ptr<Job>> running;

  void submit(std::unique_ptr<Job> job) {
    {
      std::lock_guard lock(mutex);
      if (!stopping) {
        incoming.push_back(std::move(job));
        job = nullptr;
      }
    }
    if (job) {
      complete(job->done, cancelled_error());
      return;
    }
    curl_multi_wakeup(multi.get());
  }

  // A job whose origin the desktop's resolver has not answered for yet waits there, not on
  // the network thread: the resolver may take a while, and other transfers go on meanwhile.
  void route(std::unique_ptr<Job> job) {
    if (!desktop_proxy) {
      submit(std::move(job));
      return;
    }
    const std::string origin = job->origin;
    auto held = std::make_shared<std::unique_ptr<Job>>(std::move(job));
    desktop_proxy->route(origin, [this, held](const std::string& proxy) {
      (*held)->proxy = proxy;
      submit(std::move(*held));
    });
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      if (stopping) return;
      stopping = true;
    }
    // Jobs still waiting for the resolver now reach submit, which cancels them.
    if (desktop_proxy) desktop_proxy->stop();
    curl_multi_wakeup(multi.get());
    if (network.joinable()) network.join();
  }

  void configure(Job& job) {
    CURL* h = job.easy.get();
    const auto& opt = options;
    const HttpRequest& request = job.request;
    auto timeout = request.timeout.value_or(opt.request_timeout);
    curl_easy_setopt(h, CURLOPT_PRIVATE, &job);
    curl_easy_setopt(h, CURLOPT_SHARE, share.get());
    curl_easy_setopt(h, CURLOPT_CURLU, job.url.get());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, job.error_text.data());
    curl_easy_setopt(h, CURLOPT_USERAGENT, opt.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opt.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.redirects != Redirects::none ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    // The header check refuses such a redirect first; curl itself refuses it too.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                     job.transfer.rule.began_on_https ? "https" : kAllowedProtocols);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &job.transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &job.transfer);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, job.headers.get());
    if (!ca_bundle.empty()) {
      job.ca_blob = curl_blob{ca_bundle.data(), ca_bundle.size(), CURL_BLOB_NOCOPY};
      curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &job.ca_blob);
      curl_easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &job.ca_blob);
    }
    if (desktop_proxy) {
      // An empty proxy tells curl to connect directly.
      curl_easy_setopt(h, CURLOPT_PROXY, job.proxy.c_str());
      curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
    }
    if (request.method == "GET" && !job.sends_body) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD" && !job.sends_body) {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      if (request.method != "POST")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }

  void begin(std::unique_ptr<Job> job) {
    job->easy.reset(curl_easy_init());
    if (!job->easy) {
      complete(job->done, request_error("curl_easy_init failed"));
      return;
    }
    job->transfer.easy = job->easy.get();
    configure(*job);
    if (curl_multi_add_handle(multi.get(), job->easy.get()) != CURLM_OK) {
      complete(job->done, request_error("curl_multi_add_handle failed"));
      return;
    }
    CURL* key = job->easy.get();
    running.emplace(key, std::move(job));
  }

  // Takes the job off the multi handle before its owner hears of it.
  std::unique_ptr<Job> detach(CURL* easy) {
    auto it = running.find(easy);
    if (it == running.end()) return nullptr;
    std::unique_ptr<Job> job = std::move(it->second);
    running.erase(it);
    curl_multi_remove_handle(multi.get(), easy);
    return job;
  }

  void finish_completed() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const CURLcode code = message->data.result;
      std::unique_ptr<Job> job = detach(message->easy_handle);
      if (!job) continue;
      HttpResult result = outcome_of(*job, code);
      HttpDone done = std::move(job->done);
      job.reset();  // the easy handle goes before the caller hears, so its socket is pooled
      complete(done, std::move(result));
    }
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Job>> starting;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        starting.swap(incoming);
      }
      for (auto& job : starting) begin(std::move(job));
      int still_running = 0;
      curl_multi_perform(multi.get(), &still_running);
      finish_completed();
      // Woken early by a new request or by stop(); the bound is curl's own timer at most.
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
    // Replies never answered are not waited for: every transfer ends here, told so.
    std::vector<std::unique_ptr<Job>> left;
    {
      std::lock_guard lock(mutex);
      left.swap(incoming);
    }
    while (!running.empty()) left.push_back(detach(running.begin()->first));
    for (auto& job : left) {
      HttpDone done = std::move(job->done);
      job.reset();
      complete(done, cancelled_error());
    }
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpClient::~HttpClient() {
  if (impl_) impl_->stop();
}

Result<std::shared_ptr<HttpClient>> HttpClient::create(const HttpClientOptions& options) {
  init_curl_once();
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (impl->options.extra_ca_file.empty()) {
    if (const char* env = std::getenv("QL_CA_BUNDLE"); env && *env) {
      impl->options.extra_ca_file = env;
    }
  }

  // Only the network thread uses the share, so it needs no locks; connections live in the
  // multi handle's own cache.
  impl->share.reset(curl_share_init());
  if (!impl->share) return fail("curl_share_init failed");
  CURLSH* share = impl->share.get();
  if (curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
    return fail("curl share set-up failed");
  }

  if (const std::string& file = impl->options.extra_ca_file; !file.empty()) {
    auto extra = read_regular_file(file, kMaxCaFileBytes);
    if (!extra) return fail("cannot read the CA file " + file + ": " + extra.error().message);
    if (extra->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      return fail("no PEM certificate in the CA file " + file);
    }
    EasyHandle probe(curl_easy_init());
    char* default_ca = nullptr;
    std::string system_roots;
    if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &default_ca) == CURLE_OK &&
        default_ca) {
      if (auto roots = read_regular_file(default_ca, kMaxSystemCaBytes)) system_roots = *roots;
    }
    if (!system_roots.empty() && system_roots.back() != '\n') system_roots += '\n';
    impl->ca_bundle = system_roots + extra.value();
  }

  if (!proxy_environment_set()) {
    impl->desktop_proxy = std::make_unique<DesktopProxy>(kProxyLookupBound, kProxyAnswerKept);
    impl->no_proxy = hosts_without_proxy();
  }

  impl->multi.reset(curl_multi_init());
  if (!impl->multi) return fail("curl_multi_init failed");
  Impl* raw = impl.get();
  impl->network = std::thread([raw] { raw->run(); });
  pthread_setname_np(impl->network.native_handle(), "ql-network");
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

void HttpClient::start(const HttpRequest& request, HttpDone done) const {
  auto job = prepare(request);
  if (!job) {
    complete(done, std::move(job).error());
    return;
  }
  job.value()->done = std::move(done);
  impl_->route(std::move(job).value());
}

HttpResult HttpClient::perform(const HttpRequest& request) const {
  if (std::this_thread::get_id() == impl_->network.get_id()) {
    return request_error("a blocking request from the network thread would wait for itself");
  }
  std::promise<HttpResult> outcome;
  std::future<HttpResult> answer = outcome.get_future();
  start(request, [&outcome](HttpResult result) { outcome.set_value(std::move(result)); });
  return answer.get();
}

void HttpClient::shut_down() {
  impl_->stop();
}

std::string HttpClient::reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

std::string HttpClient::status_text(long status) {
  return std::to_string(status) + " " + reason_phrase(status);
}

}  // namespace ql
