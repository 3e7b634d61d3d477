// Native overhead of net_translate: the whole command (task hop, argument reading, engine
// chain, shared client, JSON, answer on the main loop) against a bare libcurl request for the
// same reply from the same loopback mock, sampled alternately in one run. Then a burst of
// calls in flight at once while a heartbeat on the main loop measures how long it stalls.
#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/clock.hpp"
#include "core/main_loop.hpp"
#include "latency_stats.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/fake_windows.hpp"
#include "support/loopback_server.hpp"
#include "translate/dispatch.hpp"
#include "translate/net_translate.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using ql::bench::format_us;
using ql::bench::summarize;

// The direct and shared-client calls compare the body with this byte for byte; the chain and the
// command are checked for the translated text inside it.
constexpr const char* kReply = R"({"errorCode":"0","translation":["你好，世界"],"l":"en2zh-CHS"})";
constexpr const char* kFormBody = "q=hello+world&from=auto&to=zh-CHS";

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Appends each piece, as a reply may arrive in several. Returning anything but the full size would
// make libcurl abort the transfer.
size_t discard_into(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The same request the engine sends, on one reused easy handle: the best libcurl can do.
class DirectRequest {
 public:
  // libcurl keeps the pointers to the header list, the form body and body_, so these must stay in
  // place as long as the handle; hence no copying.
  explicit DirectRequest(const std::string& base) : url_(base + "/trans") {
    handle_ = curl_easy_init();
    headers_ = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // An empty value removes the header, so libcurl never waits for a 100 Continue before it sends
    // the body.
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(handle_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, "Mozilla/5.0 Quorlin/2.0");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    // Setting this also turns the request into a POST.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, kFormBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, discard_into);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body_);
  }
  ~DirectRequest() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(handle_);
  }
  DirectRequest(const DirectRequest&) = delete;
  DirectRequest& operator=(const DirectRequest&) = delete;

  bool run() {
    // The write callback only appends, so without this the second reply would follow the first and
    // the comparison would fail.
    body_.clear();
    long status = 0;
    bool ok = curl_easy_perform(handle_) == CURLE_OK;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return ok && status == 200 && body_ == kReply;
  }

 private:
  std::string url_;
  std::string body_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// Shared by the waiting caller and the reply callback, so it lives until both have let go of it.
struct Outcome {
  bool answered = false;
  bool ok = false;
};

// Starts net_translate the way the dispatcher does: posted to the task pool, answered on the loop.
std::shared_ptr<Outcome> start_call(ql::App& app) {
  auto outcome = std::make_shared<Outcome>();
  ql::Reply reply([outcome](bool ok, std::string payload) {
    outcome->answered = true;
    outcome->ok = ok && payload.find("你好，世界") != std::string::npos;
  });
  ql::CommandCall call{
      "net_translate", {{"text", "hello world"}, {"settings", ql::json::object()}}, "main", reply};
  ql::dispatch(app, std::move(call));
  return outcome;
}

// A heartbeat on the main loop: the longest gap between two beats bounds how long the loop
// was kept from running anything.
struct Heartbeat {
  Clock::time_point last = Clock::now();
  double longest_gap_us = 0;
  guint source = 0;

  // Stalls show up as late beats: if the loop is busy for 12 ms, the next beat finds a gap of at
  // least 12 ms and keeps it if it is the longest so far.
  static gboolean beat(gpointer data) {
    auto* self = static_cast<Heartbeat*>(data);
    auto now = Clock::now();
    double gap = std::chrono::duration<double, std::micro>(now - self->last).count();
    if (gap > self->longest_gap_us) self->longest_gap_us = gap;
    self->last = now;
    return G_SOURCE_CONTINUE;
  }
  void start() {
    // Reset here, or the time between construction and start would count as a gap.
    last = Clock::now();
    // The source holds a bare pointer to this object, so the object must neither move nor go away
    // before stop.
    source = g_timeout_add(1, beat, this);
  }
  void stop() { g_source_remove(source); }
};

// The first match wins. A flag in last place has no value and gives the fallback; a value that is
// not a number becomes 0 through atoi.
int arg_or(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = arg_or(argc, argv, "--calls", 1000);
  const int burst = arg_or(argc, argv, "--burst", 100);
  const int service_ms = arg_or(argc, argv, "--service-ms", 0);  // the mock's own delay
  const int warmup = 100;

  ql::mark_main_thread();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  ql::test::LoopbackServer server;
  auto reply = ql::test::MockReply::json(kReply);
  reply.delay = std::chrono::milliseconds(service_ms);
  server.set_standing_reply("/trans", reply);
  // Has to be set before EngineHosts reads the environment, both for the app's commands and for
  // the bare chain below, so that both reach the mock.
  setenv("QL_BASE_YOUDAO", server.base_url().c_str(), 1);

  auto client = ql::HttpClient::create();
  if (!client.ok()) {
    std::fprintf(stderr, "http client: %s\n", client.error().message.c_str());
    return 1;
  }
  ql::AppConfig config;
  ql::test::FakeWindows windows;
  ql::platform::fake::FakeDesktop desktop;
  ql::App app(config, client.value(), windows, desktop, [](int) {});
  if (!ql::add_translate_commands(app.commands(),
                                  ql::EngineHosts::from(ql::Environment::of_process()))) {
    std::fprintf(stderr, "cannot add the translate commands\n");
    return 1;
  }
  DirectRequest direct(server.base_url());

  int failures = 0;
  auto run_direct = [&] {
    auto start = Clock::now();
    if (!direct.run()) ++failures;
    return micros_since(start);
  };
  // Times the full trip through the dispatcher. The blocking iteration sleeps until the loop has
  // something to do, so waiting does not spin, and the loop is free to deliver the answer.
  auto run_native = [&] {
    auto start = Clock::now();
    auto outcome = start_call(app);
    while (!outcome->answered) g_main_context_iteration(nullptr, TRUE);
    double us = micros_since(start);
    if (!outcome->ok) ++failures;
    return us;
  };

  // The same POST through the shared client on this thread: against the direct request it shows
  // what the client itself adds.
  ql::HttpRequest shared_request;
  shared_request.method = "POST";
  shared_request.url = server.base_url() + "/trans";
  shared_request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  shared_request.body = kFormBody;
  auto run_client = [&] {
    auto start = Clock::now();
    auto reply = client.value()->perform(shared_request);
    if (!reply.ok() || reply->body != kReply) ++failures;
    return micros_since(start);
  };

  std::atomic<std::uint64_t> google_stamp{0}, youdao_stamp{0};
  const ql::EngineContext chain{*client.value(),
                                ql::EngineHosts::from(ql::Environment::of_process()), ql::now_ms,
                                google_stamp, youdao_stamp};
  const ql::TSettings settings;
  // Runs the engine chain without the task hop, so its distance from the full command shows the
  // cost of dispatching and answering.
  auto run_chain = [&] {
    auto start = Clock::now();
    auto result = ql::translate_dispatch(chain, "hello world", settings);
    if (!result.ok() || result->text != "你好，世界") ++failures;
    return micros_since(start);
  };

  // Unrecorded rounds, so that first-time costs such as opening connections stay out of the
  // samples.
  for (int i = 0; i < warmup; ++i) {
    run_direct();
    run_client();
    run_chain();
    run_native();
  }
  // Failures during the warm-up are forgotten; from here on a single one misses the goal.
  failures = 0;
  std::vector<double> direct_us, client_us, chain_us, native_us;
  // The fixed seed repeats the same sequence of orders in every run.
  std::mt19937 rng(1101);
  std::array<int, 4> order = {0, 1, 2, 3};
  for (int i = 0; i < calls; ++i) {
    // Interleaved in a shuffled order, so drift (frequency scaling, other load) and what ran
    // just before do not favour one kind of call.
    std::shuffle(order.begin(), order.end(), rng);
    // Each kind runs exactly once per round, so all four sample sets end up with the same size.
    for (int kind : order) {
      switch (kind) {
        case 0:
          direct_us.push_back(run_direct());
          break;
        case 1:
          client_us.push_back(run_client());
          break;
        case 2:
          chain_us.push_back(run_chain());
          break;
        default:
          native_us.push_back(run_native());
          break;
      }
    }
  }
  // By nearest rank, 1000 calls give the 500th smallest sample as p50 and the 990th as p99.
  auto d = summarize(direct_us);
  auto c = summarize(client_us);
  auto e = summarize(chain_us);
  auto n = summarize(native_us);
  std::printf("mock service time %d ms\n", service_ms);
  std::printf("sequential, %d calls each (µs)      p50      p99      max\n", calls);
  std::printf("  direct libcurl request      %8s %8s %8s\n", format_us(d.p50_us).c_str(),
              format_us(d.p99_us).c_str(), format_us(d.max_us).c_str());
  std::printf("  shared client perform()     %8s %8s %8s\n", format_us(c.p50_us).c_str(),
              format_us(c.p99_us).c_str(), format_us(c.max_us).c_str());
  std::printf("  engine chain, same thread   %8s %8s %8s\n", format_us(e.p50_us).c_str(),
              format_us(e.p99_us).c_str(), format_us(e.max_us).c_str());
  std::printf("  net_translate command       %8s %8s %8s\n", format_us(n.p50_us).c_str(),
              format_us(n.p99_us).c_str(), format_us(n.max_us).c_str());
  // For example, 5200 µs direct and 5400 µs for the command give a ratio of 1.038 and 200 µs
  // added. With no calls both medians are 0, the ratio is not a number and the goal is not met.
  std::printf("  overhead ratio p50 %.3f, p99 %.3f; added p50 %s µs; failed calls %d\n",
              n.p50_us / d.p50_us, n.p99_us / d.p99_us, format_us(n.p50_us - d.p50_us).c_str(),
              failures);
  std::printf("  engine chain alone: ratio p50 %.3f, added p50 %s µs\n", e.p50_us / d.p50_us,
              format_us(e.p50_us - d.p50_us).c_str());

  Heartbeat heartbeat;
  heartbeat.start();
  // Leaves the warm-up and sequential requests out of the burst's count.
  const std::size_t before = server.request_count();
  auto start = Clock::now();
  std::vector<std::shared_ptr<Outcome>> outcomes;
  // The loop does not turn while these are posted, so the time spent posting counts towards the
  // first heartbeat gap as well.
  for (int i = 0; i < burst; ++i) outcomes.push_back(start_call(app));
  // Stops at the first call still open; an empty burst counts as answered at once.
  auto all_answered = [&] {
    for (const auto& o : outcomes) {
      if (!o->answered) return false;
    }
    return true;
  };
  while (!all_answered()) g_main_context_iteration(nullptr, TRUE);
  // Taken before the extra beats below, so those do not lengthen the burst's time.
  double wall_ms = micros_since(start) / 1000.0;
  // A few more beats, so a stall at the very end is counted too.
  auto settle = Clock::now() + std::chrono::milliseconds(20);
  while (Clock::now() < settle) g_main_context_iteration(nullptr, TRUE);
  // Removes the source while the heartbeat it points to still exists.
  heartbeat.stop();
  int burst_failures = 0;
  for (const auto& o : outcomes) burst_failures += o->ok ? 0 : 1;
  std::printf("burst of %d calls in flight: all answered in %.1f ms, failed %d, requests %zu\n",
              burst, wall_ms, burst_failures, server.request_count() - before);
  std::printf("  longest main-loop gap between 1 ms heartbeats: %.2f ms\n",
              heartbeat.longest_gap_us / 1000.0);

  // The ratio is meant for a service that takes a few milliseconds (--service-ms 5): against a
  // loopback reply in microseconds the command's two thread hand-overs dominate by design.
  const bool goal = n.p50_us / d.p50_us <= 1.05 && failures == 0 && burst_failures == 0 &&
                    heartbeat.longest_gap_us <= 16000.0;
  std::printf("goal (p50 ratio <= 1.05, no failed call, loop gap <= 16 ms): %s\n",
              goal ? "met" : "NOT met");
  // A missed goal is only printed; the exit status 1 is kept for a set-up that failed.
  return 0;
}
