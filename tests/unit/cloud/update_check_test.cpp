// The update check against a loopback server: the address it asks, its failure texts, and
// the bases it refuses without sending anything.
#include "cloud/update_check.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.hpp"
#include "support/fake_windows.hpp"
#include "support/loopback_server.hpp"

namespace ql {
namespace {

using test::LoopbackServer;
using test::MockReply;

class UpdateCheck : public ::testing::Test {
 protected:
  UpdateCheck() {
    test::bypass_proxies_for_loopback();
    auto created = HttpClient::create();
    EXPECT_TRUE(created.ok());
    app = std::make_unique<App>(config, created.value(), windows, desktop, [](int) {});
  }

  AppConfig config;
  test::FakeWindows windows;
  platform::fake::FakeDesktop desktop;
  std::unique_ptr<App> app;
  LoopbackServer server;
};

TEST_F(UpdateCheck, ResolvesWithTheDocumentOfTheGivenBase) {
  server.enqueue(kVersionDocumentPath, MockReply::json(R"({"appVersion":"2.0.2"})"));
  server.enqueue(kVersionDocumentPath, MockReply::json(R"({"version":"2.1"})"));
  auto first = check_app_update(*app, "https://unused.invalid", " " + server.base_url() + "// ");
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ((*first)["appVersion"], "2.0.2");
  // Without a base the configured vendor base is asked.
  auto second = check_app_update(*app, server.base_url() + "/", std::nullopt);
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
  not_found.reason = "Nope";
  server.enqueue(kVersionDocumentPath, not_found);
  server.enqueue(kVersionDocumentPath, MockReply::json("{}", 599));
  server.enqueue(kVersionDocumentPath, MockReply::json("<html>"));
  const char* expected[] = {"云端服务响应异常 (HTTP 404 Not Found)",
                            "云端服务响应异常 (HTTP 599 <unknown status code>)",
                            "error decoding response body"};
  for (const char* text : expected) {
    auto answer = check_app_update(*app, "", server.base_url());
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
    auto answer = check_app_update(*app, server.base_url(), std::string(base));
    ASSERT_FALSE(answer.ok()) << base;
    EXPECT_EQ(answer.error().message, text) << base;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(UpdateRequest, WaitsEightSeconds) {
  auto planned = plan_update_request("https://api.quorlin.app", std::nullopt);
  ASSERT_TRUE(planned.ok());
  EXPECT_EQ(planned->url, "https://api.quorlin.app/api/v1/public/app/version");
  EXPECT_EQ(planned->timeout, std::chrono::milliseconds(kUpdateCheckTimeout));
}

}  // namespace
}  // namespace ql
