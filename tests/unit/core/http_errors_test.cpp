// The user texts of failed requests, produced by the real client against loopback failures.
// The time-out cases take 3 s and 12 s each; they are separate cases so ctest can run them
// side by side.
#include "core/http_errors.hpp"

#include <gtest/gtest.h>

#include "core/http_client.hpp"
#include "support/loopback_server.hpp"

namespace ql {
namespace {

using test::LoopbackServer;
using test::MockReply;

// The table and the three live time-out cases share this text, so a new wording is changed here
// once. The 12 seconds are spelled out, not computed from the client's limit, and must be kept in
// step with it by hand.
const std::string kTimeoutText = "请求超时（12 秒），请检查网络/系统代理";

Result<HttpResponse, HttpError> fetched(const std::string& url) {
  test::bypass_proxies_for_loopback();
  auto client = HttpClient::create();
  EXPECT_TRUE(client.ok());
  HttpRequest request;
  request.url = url;
  return client.value()->perform(request);
}

// Errors built by hand show what depends on the kind: a time-out drops its own text for the fixed
// one, a connection error is wrapped around its text, and any other text passes through unchanged.
TEST(FriendlyHttpError, WordsEachKindOfFailure) {
  struct Case {
    HttpError::Kind kind;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {HttpError::Kind::timeout, "Operation timed out", kTimeoutText},
      {HttpError::Kind::connect, "Could not resolve host: x",
       "网络连接失败（Could not resolve host: x）。若需代理，请确认系统代理已开启"},
      {HttpError::Kind::other, "transfer closed", "transfer closed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(friendly_http_error(HttpError{c.kind, 0, c.text}), c.expected);
  }
}

TEST(FriendlyHttpError, ClosedPortGivesTheConnectionText) {
  auto reply = fetched("http://127.0.0.1:" + std::to_string(test::closed_port()) + "/");
  ASSERT_FALSE(reply.ok());
  const HttpError& err = reply.error();
  EXPECT_EQ(err.kind, HttpError::Kind::connect);
  // The reason is whatever the client reported, so the expected text is built around it; without
  // this check an empty pair of brackets would pass.
  ASSERT_FALSE(err.text.empty());
  EXPECT_EQ(friendly_http_error(err),
            "网络连接失败（" + err.text + "）。若需代理，请确认系统代理已开启");
}

TEST(FriendlyHttpError, ConnectTimeOutGivesTheTimeOutText) {
  test::StalledListener listener;
  // If the kernel completes the queued connections, connecting does not stall and no connect
  // time-out can arise, so the case is skipped, not failed.
  if (!listener.stalled()) GTEST_SKIP() << "the kernel completed every queued connection";
  auto reply = fetched("http://127.0.0.1:" + std::to_string(listener.port()) + "/");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, HttpError::Kind::timeout) << reply.error().text;
  EXPECT_EQ(friendly_http_error(reply.error()), kTimeoutText);
}

TEST(FriendlyHttpError, SilentServerGivesTheTimeOutText) {
  LoopbackServer server;
  MockReply silent;
  silent.never_answer = true;
  server.enqueue("/", silent);
  auto reply = fetched(server.base_url() + "/");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(friendly_http_error(reply.error()), kTimeoutText) << reply.error().text;
}

TEST(FriendlyHttpError, BodyStillArrivingAtTwelveSecondsGivesTheTimeOutText) {
  LoopbackServer server;
  MockReply slow;
  slow.body = std::string(100, 's');
  // At 1 byte every 500 ms, 100 bytes need about 50 s, so only about 24 have come after 12 s. Data
  // keeps flowing, which shows that the limit covers the whole transfer and not just silence.
  slow.trickle_bytes = 1;
  slow.trickle_interval = std::chrono::milliseconds(500);
  server.enqueue("/", slow);
  auto reply = fetched(server.base_url() + "/");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, HttpError::Kind::timeout) << reply.error().text;
  EXPECT_EQ(friendly_http_error(reply.error()), kTimeoutText);
}

TEST(FriendlyHttpError, ResetAfterTheHeadersGivesThePlainText) {
  LoopbackServer server;
  // The body is 2002 bytes, so there is still much to receive when the reset comes. The connection
  // had been made by then, hence the kind is other and the text gets no advice about proxies.
  MockReply cut = MockReply::json(std::string(2000, ' ') + "{}");
  cut.reset_after_headers = true;
  server.enqueue("/", cut);
  auto reply = fetched(server.base_url() + "/");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().kind, HttpError::Kind::other) << reply.error().text;
  ASSERT_FALSE(reply.error().text.empty());
  EXPECT_EQ(friendly_http_error(reply.error()), reply.error().text);
}

}  // namespace
}  // namespace ql
