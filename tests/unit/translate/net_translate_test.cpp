// The command as the dispatcher starts it: arguments read in order with their refusal texts,
// hosts taken from QL_BASE_* variables, the answer delivered on the main context.
#include "translate/net_translate.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "support/fake_windows.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "translate/engine_support.hpp"

namespace ql {
namespace {

using test::LoopbackServer;
using test::MockReply;

// What the command's Reply delivered: the result JSON in payload when ok is true, the refusal or
// failure text when it is false. While answered is false the other two members mean nothing, as
// after call gives up waiting.
struct Answer {
  bool answered = false;
  bool ok = false;
  std::string payload;
};

class NetTranslate : public ::testing::Test {
 protected:
  NetTranslate() {
    test::bypass_proxies_for_loopback();
    auto created = HttpClient::create();
    EXPECT_TRUE(created.ok());
    app = std::make_unique<App>(config, created.value(), windows, desktop, [](int) {});
  }

  // Adds the command with the hosts the environment names now, as the program does at start,
  // runs it as the dispatcher does and waits (bounded) for its answer.
  Answer call(json args) {
    // The record is shared with the reply because the reply can outlive this function: if the wait
    // below gives up, a late answer still writes to live memory instead of a finished stack frame.
    auto answer = std::make_shared<Answer>();
    Reply reply([answer](bool ok, std::string payload) {
      *answer = Answer{true, ok, std::move(payload)};
    });
    // The table is built anew for each call, so a test has to set its QL_BASE_* variables before
    // it calls; hosts read by an earlier call are not reused.
    CommandTable table;
    EXPECT_TRUE(add_translate_commands(table, EngineHosts::from(Environment::of_process())));
    const CommandEntry* entry = table.find("net_translate");
    EXPECT_TRUE(entry && entry->runs == Runs::task);
    if (!entry) return {};
    // The task gets its own copy of entry->run. The entry belongs to the local table, which is
    // destroyed when this function returns, possibly before a slow task has run.
    app->tasks().post([this, run = entry->run,
                       call = CommandCall{"net_translate", std::move(args), "main",
                                          reply}]() mutable { run(*app, call); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The reply arrives through the default main context, which no other loop runs here, so the
    // wait has to iterate it. FALSE keeps an iteration from blocking, which would defeat the
    // deadline, and the short sleep keeps the loop from spinning.
    while (!answer->answered && std::chrono::steady_clock::now() < give_up) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return *answer;
  }

  // The order of these members matters: app is declared last, so it is destroyed first, while the
  // config, windows and desktop it was built with still exist.
  AppConfig config;
  test::FakeWindows windows;
  platform::fake::FakeDesktop desktop;
  std::unique_ptr<App> app;
};

// Youdao's host points at the loopback server, so a request that slipped out before the arguments
// were checked would show up in the request count at the end.
TEST_F(NetTranslate, RefusesBadArgumentsBeforeAnyRequest) {
  LoopbackServer server;
  test::ScopedEnv youdao("QL_BASE_YOUDAO", server.base_url().c_str());
  // text is checked before settings: the second case has both wrong, 5 and null, and only text is
  // reported. A missing key and a null value are worded differently, and an error inside settings
  // is still reported under the argument settings.
  const std::pair<json, std::string> cases[] = {
      {json::object(),
       "invalid args `text` for command `net_translate`: command net_translate missing required "
       "key text"},
      {{{"text", 5}, {"settings", nullptr}},
       "invalid args `text` for command `net_translate`: invalid type: integer `5`, expected a "
       "string"},
      {{{"text", "t"}},
       "invalid args `settings` for command `net_translate`: command net_translate missing "
       "required key settings"},
      {{{"text", "t"}, {"settings", nullptr}},
       "invalid args `settings` for command `net_translate`: invalid type: null, expected struct "
       "TSettings"},
      {{{"text", "t"}, {"settings", {{"deeplKey", nullptr}}}},
       "invalid args `settings` for command `net_translate`: invalid type: null, expected a "
       "string"},
      {{{"text", "t"}, {"settings", {{"glossary", {"x"}}}}},
       "invalid args `settings` for command `net_translate`: invalid type: string \"x\", "
       "expected struct TGlossaryItem"},
  };
  for (const auto& [args, refusal] : cases) {
    Answer answer = call(args);
    ASSERT_TRUE(answer.answered) << args.dump();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, refusal);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(NetTranslate, AnswersWithTheResultRecordFromTheHostsOfTheEnvironment) {
  LoopbackServer server;
  // The added slash has to be trimmed when the hosts are read. Otherwise the base and \"/trans\"
  // would join to a path with two slashes, and the reply queued for \"/trans\" would not match.
  test::ScopedEnv youdao("QL_BASE_YOUDAO", (server.base_url() + "/").c_str());
  server.enqueue("/trans", MockReply::json(R"({"translation":["你好"]})"));
  // An empty array is the positional form of settings with every member left out. The engine is
  // then empty, and the request goes to Youdao.
  Answer answer = call({{"text", "hello"}, {"settings", json::array()}});
  ASSERT_TRUE(answer.answered);
  ASSERT_TRUE(answer.ok) << answer.payload;
  EXPECT_EQ(answer.payload, R"({"text":"你好","detected":"","engine":"有道·极速"})");
  // A success leaves the stamp at 0, which means no cool-down; a later call may ask Youdao again
  // at once.
  EXPECT_EQ(app->state().youdao_cooldown_until.load(), 0u);
}

// Google is the chosen engine and fails with 503, so the chain turns to Youdao. The answer has to
// show both facts: the engine label carries the backup note, and translatedChars gives the length
// that was really translated.
TEST_F(NetTranslate, ABackupEngineThatCutTheTextSaysSoInTheAnswer) {
  LoopbackServer server;
  test::ScopedEnv google("QL_BASE_GOOGLE", server.base_url().c_str());
  test::ScopedEnv youdao("QL_BASE_YOUDAO", server.base_url().c_str());
  server.enqueue("/translate_a/single", MockReply::json("{}", 503));
  server.enqueue("/trans", MockReply::json(R"({"translation":["前半"]})"));
  // The text has 20000 one-byte letters and only the first 5000 are translated, hence
  // translatedChars 5000 in the answer. A text that fits, such as \"hello\" in the test above,
  // gets no such member.
  Answer answer = call({{"text", std::string(20000, 'a')}, {"settings", {{"engine", "google"}}}});
  ASSERT_TRUE(answer.answered);
  ASSERT_TRUE(answer.ok) << answer.payload;
  // The raw strings need the json delimiter: the engine label ends in a parenthesis followed by a
  // quote, which would close a plain raw string early.
  EXPECT_EQ(answer.payload,
            R"json({"text":"前半","detected":"","engine":"有道·极速(主引擎故障→备用)",)json"
            R"json("translatedChars":5000})json");
}

TEST_F(NetTranslate, RejectsWithTheChainsTextAndKeepsTheCoolDownsInTheState) {
  LoopbackServer server;
  const std::string base = server.base_url();
  test::ScopedEnv google("QL_BASE_GOOGLE", base.c_str());
  test::ScopedEnv youdao("QL_BASE_YOUDAO", base.c_str());
  test::ScopedEnv vendor("QL_BASE_VENDOR", base.c_str());
  // Standing replies serve both calls of this test. The three services fail in different ways:
  // Google by HTTP status, Youdao by an error code inside a normal reply, and the proxy by ok set
  // to false.
  server.set_standing_reply("/translate_a/single", MockReply::json("{}", 500));
  server.set_standing_reply("/trans", MockReply::json(R"({"errorCode":"411"})"));
  server.set_standing_reply("/api/translate", MockReply::json(R"({"ok":false})"));

  Answer answer = call({{"text", "hello"}, {"settings", {{"engine", "google"}}}});
  ASSERT_TRUE(answer.answered);
  EXPECT_FALSE(answer.ok);
  // The chosen engine's own failure comes first, then those of the backup chain in the order
  // tried: Youdao, the proxy, Google. Google appears a second time as cooling down because its
  // first failure had already set its stamp, so it is not asked twice.
  EXPECT_EQ(answer.payload,
            "免费接口返回 500 Internal Server Error；备用链路也不可用：有道返回错误码 \"411\" "
            "；官方代理返回失败；免费接口冷却中（最近连接失败，暂用备用引擎）");
  EXPECT_GT(app->state().google_cooldown_until.load(), 0u);
  EXPECT_GT(app->state().youdao_cooldown_until.load(), 0u);

  // Both free engines now cool down: the next call asks only the proxy.
  server.clear_log();
  Answer again = call({{"text", "hello"}, {"settings", json::object()}});
  EXPECT_FALSE(again.ok);
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].path(), "/api/translate");
}

// Two hundred calls to a service that accepts and never answers all wait at once without
// holding the task threads: other work on both pools still runs at once, and the way out
// does not wait for the silent service.
TEST_F(NetTranslate, StalledCallsHoldNoTaskThreadAndTheWayOutDoesNotWaitForThem) {
  constexpr std::size_t kStalled = 200;
  LoopbackServer server;
  MockReply never;
  never.never_answer = true;
  server.set_standing_reply("/trans", never);
  test::ScopedEnv youdao("QL_BASE_YOUDAO", server.base_url().c_str());
  CommandTable table;
  ASSERT_TRUE(add_translate_commands(table, EngineHosts::from(Environment::of_process())));
  const CommandEntry* entry = table.find("net_translate");
  ASSERT_TRUE(entry);

  // The counter is shared with the replies, which the App may hold until it is destroyed, and it
  // is atomic so that a reply may run on any thread.
  auto answers = std::make_shared<std::atomic<int>>(0);
  for (std::size_t i = 0; i < kStalled; ++i) {
    Reply reply([answers](bool, std::string) { ++*answers; });
    json args = {{"text", "hello"}, {"settings", json::object()}};
    app->tasks().post([this, run = entry->run,
                       call = CommandCall{"net_translate", std::move(args), "main",
                                          reply}]() mutable { run(*app, call); });
  }
  // None of the calls is ever answered, so seeing all 200 requests means that all 200 are open at
  // the same moment; calls that waited for a free thread would never arrive.
  ASSERT_TRUE(server.wait_for_requests(kStalled))
      << server.request_count() << " of " << kStalled << " calls reached the service";

  // A capture or OCR call runs on a task thread and waits there for a blocking job.
  auto local =
      app->tasks().submit([this] { return app->blocking().submit([] { return 7; }).get(); });
  // The bounded wait turns starved pools into a failed assertion instead of a test that hangs.
  ASSERT_EQ(local.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "local work queued behind the stalled calls";
  EXPECT_EQ(local.get(), 7);
  EXPECT_EQ(answers->load(), 0);

  // The silent service is not waited for: the transfers end with the App.
  app.reset();
  EXPECT_EQ(answers->load(), 0) << "no answer is made up on the way out";
}

TEST(EngineHostsTest, EnvironmentVariablesReplaceTheBuiltInHosts) {
  const EngineHosts defaults;
  EXPECT_EQ(defaults.google, "https://translate.googleapis.com");
  EXPECT_EQ(defaults.openai, "https://api.openai.com/v1");
  EXPECT_EQ(defaults.vendor.rfind("https://", 0), 0u);

  test::ScopedEnv google("QL_BASE_GOOGLE", "http://127.0.0.1:1");
  test::ScopedEnv youdao("QL_BASE_YOUDAO", "http://127.0.0.1:2//");
  test::ScopedEnv free("QL_BASE_DEEPL_FREE", "http://127.0.0.1:3");
  test::ScopedEnv pro("QL_BASE_DEEPL_PRO", "");
  test::ScopedEnv openai("QL_BASE_OPENAI", "http://127.0.0.1:5/v1/");
  test::ScopedEnv vendor("QL_BASE_VENDOR", "https://127.0.0.1:6");
  EngineHosts hosts = EngineHosts::from(Environment::of_process());
  EXPECT_EQ(hosts.google, "http://127.0.0.1:1");
  EXPECT_EQ(hosts.youdao, "http://127.0.0.1:2");
  EXPECT_EQ(hosts.deepl_free, "http://127.0.0.1:3");
  EXPECT_EQ(hosts.deepl_pro, defaults.deepl_pro) << "an empty variable keeps the default";
  EXPECT_EQ(hosts.openai, "http://127.0.0.1:5/v1/") << "the OpenAI base is used as given";
  EXPECT_EQ(hosts.vendor, "https://127.0.0.1:6");
}

}  // namespace
}  // namespace ql
