// The update check against a loopback server: the address it asks, its failure texts, and
// the bases it refuses without sending anything.
#include "cloud/update_check.hpp"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "cloud/cloud_commands.hpp"

#include "platform/fake/fake_desktop.hpp"
#include "support/fake_windows.hpp"
#include "support/loopback_server.hpp"
#include "support/main_context.hpp"

namespace ql {
namespace {

using test::LoopbackServer;
using test::MockReply;

// The app is built from config, windows and desktop. They are declared before it, so they are
// destroyed after it.
class UpdateCheck : public ::testing::Test {
 protected:
  UpdateCheck() {
    test::bypass_proxies_for_loopback();
    auto created = HttpClient::create();
    // An ASSERT macro cannot be used here, because it returns from the function and a constructor
    // does not allow that.
    EXPECT_TRUE(created.ok());
    app = std::make_unique<App>(config, created.value(), windows, desktop, [](int) {});
  }

  // Asks and waits (bounded) for the answer, which reaches the reply on the main context.
  Result<json> check_app_update(const std::string& vendor_base,
                                const std::optional<std::string>& base) {
    // Shared with the reply, so an answer that arrives after the wait was given up still writes to
    // live memory.
    auto answer = std::make_shared<std::optional<std::pair<bool, std::string>>>();
    // The ql:: is needed: the member function of the same name hides the free one.
    ql::check_app_update(*app, vendor_base, base, Reply([answer](bool ok, std::string payload) {
      *answer = std::make_pair(ok, std::move(payload));
    }));
    // A wait that runs out gets a text of its own, so it cannot pass for one of the failures the
    // tests expect.
    if (!test::pump_until([&] { return answer->has_value(); })) return fail("no answer");
    if (!(*answer)->first) return fail((*answer)->second);
    return json::parse((*answer)->second);
  }

  AppConfig config;
  test::FakeWindows windows;
  platform::fake::FakeDesktop desktop;
  std::unique_ptr<App> app;
  LoopbackServer server;
};

TEST_F(UpdateCheck, ResolvesWithTheDocumentOfTheGivenBase) {
  // Replies queued for one path are handed out in order, the first to the check with a base and
  // the second to the one without.
  server.enqueue(kVersionDocumentPath, MockReply::json(R"({"appVersion":"2.0.2"})"));
  server.enqueue(kVersionDocumentPath, MockReply::json(R"({"version":"2.1"})"));
  // The .invalid vendor base never resolves, so success shows that the given base was asked. Its
  // blanks and both trailing slashes must go, or the target compared below would not match.
  auto first = check_app_update("https://unused.invalid", " " + server.base_url() + "// ");
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ((*first)["appVersion"], "2.0.2");
  // Without a base the configured vendor base is asked.
  auto second = check_app_update(server.base_url() + "/", std::nullopt);
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ((*second)["version"], "2.1");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, kVersionDocumentPath);
  }
}

TEST_F(UpdateCheck, WordsEachFailure) {
  MockReply not_found = MockReply::json(R"({"error":"x"})", 404);
  // The server sends "Nope" but the expected text says "Not Found": the phrase comes from the
  // status code, not from the reply. 599 has no standard phrase and gets the placeholder.
  not_found.reason = "Nope";
  server.enqueue(kVersionDocumentPath, not_found);
  server.enqueue(kVersionDocumentPath, MockReply::json("{}", 599));
  server.enqueue(kVersionDocumentPath, MockReply::json("<html>"));
  const char* expected[] = {"云端服务响应异常 (HTTP 404 Not Found)",
                            "云端服务响应异常 (HTTP 599 <unknown status code>)",
                            "error decoding response body"};
  // Each pass uses up one queued reply, so the expected texts must stay in the order of the
  // enqueue calls.
  for (const char* text : expected) {
    auto answer = check_app_update("", server.base_url());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, text);
  }
}

TEST_F(UpdateCheck, RefusesBasesThatAreNotHttpWithoutSending) {
  const std::pair<const char*, const char*> cases[] = {
      {"   ", "builder error: relative URL without a base"},
      {"", "builder error: relative URL without a base"},
      {"api.quorlin.app", "builder error: relative URL without a base"},
      {"file:///etc", "builder error: URL scheme is not allowed"},
      {"ftp://127.0.0.1", "builder error: URL scheme is not allowed"},
  };
  for (const auto& [base, text] : cases) {
    // The vendor base is the live server, so a fallback to it would show up in the request count.
    // An empty or blank base is still a given one and is refused, whereas nullopt selects the
    // vendor base.
    auto answer = check_app_update(server.base_url(), std::string(base));
    ASSERT_FALSE(answer.ok()) << base;
    EXPECT_EQ(answer.error().message, text) << base;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

// Checks against a server that accepts and never answers wait without holding the task
// threads: other work still runs at once, and the way out does not wait for the server.
TEST_F(UpdateCheck, StalledChecksHoldNoTaskThread) {
  constexpr std::size_t kStalled = 200;
  MockReply never;
  never.never_answer = true;
  // A standing reply serves every request to the path, so one call covers all the stalled checks.
  server.set_standing_reply(kVersionDocumentPath, never);
  CommandTable table;
  ASSERT_TRUE(add_cloud_commands(table, server.base_url()));
  const CommandEntry* entry = table.find("check_app_update");
  ASSERT_TRUE(entry);

  // Atomic and shared, so a reply may count from any thread and even after the test body has
  // ended.
  auto answers = std::make_shared<std::atomic<int>>(0);
  for (std::size_t i = 0; i < kStalled; ++i) {
    Reply reply([answers](bool, std::string) { ++*answers; });
    // The checks start on the task threads themselves. If each held its thread until the answer, a
    // pool smaller than kStalled would never get the later ones sent.
    app->tasks().post([this, run = entry->run,
                       call = CommandCall{"check_app_update", json::object(), "main",
                                          reply}]() mutable { run(*app, call); });
  }
  // Must come before the next step: only when all 200 requests are open does a quick task prove
  // that the threads are free.
  ASSERT_TRUE(server.wait_for_requests(kStalled))
      << server.request_count() << " of " << kStalled << " checks reached the server";

  // The limit of 20 seconds only keeps a blocked pool from hanging the test; the task itself has
  // nothing to wait for.
  auto local = app->tasks().submit([] { return 7; });
  ASSERT_EQ(local.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "task work queued behind the stalled checks";
  EXPECT_EQ(local.get(), 7);
  EXPECT_EQ(answers->load(), 0);
  // Done by hand rather than left to the fixture, so the count can be read after the app is gone
  // and while the server still withholds its answers.
  app.reset();
  EXPECT_EQ(answers->load(), 0) << "no answer is made up on the way out";
}

TEST(UpdateRequest, WaitsEightSeconds) {
  // Planning sends nothing, so the real vendor base can be used here.
  auto planned = plan_update_request("https://api.quorlin.app", std::nullopt);
  ASSERT_TRUE(planned.ok());
  EXPECT_EQ(planned->url, "https://api.quorlin.app/api/v1/public/app/version");
  EXPECT_EQ(planned->timeout, std::chrono::milliseconds(kUpdateCheckTimeout));
}

}  // namespace
}  // namespace ql
