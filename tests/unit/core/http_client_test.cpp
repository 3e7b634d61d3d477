// The shared client against a real loopback server: what goes on the wire, what comes back,
// and what is refused before anything is sent.
#include "core/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace ql {
namespace {

using test::LoopbackServer;
using test::MockReply;

// Each server-backed test starts a loopback server, registers replies by path, sends requests
// through a client made here, and compares the result handed back with what the server recorded.
// Replies are registered before the request that needs them. Tests of refusals made before sending
// also check that the server's request count stayed at zero. Most tests use perform, which returns
// the result; the later ones use start, whose results reach a callback and are gathered by
// Outcomes under a lock. Proxies are bypassed before the client is created, so that a proxy set in
// the environment does not come between it and the loopback server.
std::shared_ptr<HttpClient> make_client() {
  test::bypass_proxies_for_loopback();
  auto client = HttpClient::create();
  if (!client.ok()) ADD_FAILURE() << client.error().message;
  return client.ok() ? client.value() : nullptr;
}

// Sets only the address and leaves the other fields at their defaults, so tests built on it also
// exercise those defaults; a test changes just the field it is about.
HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

TEST(HttpClient, SendsItsUserAgentAndAcceptsAnyMediaType) {
  LoopbackServer server;
  server.enqueue("/a", MockReply::json("{}"));
  auto client = make_client();
  auto reply = client->perform(get(server.base_url() + "/a?x=1&y=%20"));
  ASSERT_TRUE(reply.ok()) << reply.error().text;
  EXPECT_EQ(reply->status, 200);
  ASSERT_EQ(server.request_count(), 1u);
  auto seen = server.requests()[0];
  EXPECT_EQ(seen.method, "GET");
  // The query must arrive as written: "%20" is neither decoded nor escaped a second time.
  EXPECT_EQ(seen.target, "/a?x=1&y=%20");
  EXPECT_EQ(seen.header("User-Agent"), "Mozilla/5.0 Quorlin/2.0");
  EXPECT_EQ(seen.header("Accept"), "*/*");
  EXPECT_FALSE(seen.has_header("Expect"));
  EXPECT_FALSE(seen.has_header("Content-Type"));
}

TEST(HttpClient, SendsTheRequestsOwnHeadersAndBodyUnchanged) {
  LoopbackServer server;
  server.enqueue("/post", MockReply::json("{}"));
  // One queued reply for each of the two posts below.
  server.enqueue("/post", MockReply::json("{}"));
  auto client = make_client();

  HttpRequest request;
  request.method = "POST";
  request.url = server.base_url() + "/post";
  request.headers = {{"Accept", "application/json"},
                     {"Content-Type", "application/json"},
                     {"Authorization", "Key\tabc "}};
  request.body = std::string(4096, 'x');  // large enough that curl would ask for 100-continue
  ASSERT_TRUE(client->perform(request).ok());

  HttpRequest bare;
  bare.method = "POST";
  bare.url = server.base_url() + "/post";
  bare.body = "a=1";
  ASSERT_TRUE(client->perform(bare).ok());

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  // The raw head is searched with the line breaks on both sides, so a trimmed blank or an added
  // byte would make the match fail.
  EXPECT_NE(seen[0].head.find("\r\nAuthorization: Key\tabc \r\n"), std::string::npos)
      << "a value goes out byte for byte, trailing blank included";
  // With an Expect header curl would hold the body back until the server agreed or a wait ran out.
  EXPECT_FALSE(seen[0].has_header("Expect"));
  EXPECT_EQ(seen[0].body, request.body);
  // Left to itself, libcurl labels a posted body as application/x-www-form-urlencoded.
  EXPECT_FALSE(seen[1].has_header("Content-Type")) << "no form type is invented for a body";
  EXPECT_EQ(seen[1].body, "a=1");
}

TEST(HttpClient, AnswersWithTheFinalResponseOfARedirect) {
  LoopbackServer server;
  MockReply moved;
  moved.status = 302;
  // X-First belongs to the first response only; it is missing from the expected headers below, so
  // headers leaking across the redirect would be noticed.
  moved.headers = {{"Location", "/b"}, {"X-First", "1"}};
  server.enqueue("/a", moved);
  MockReply landed = MockReply::json("{\"ok\":true}", 201);
  landed.headers.push_back({"X-Thing", " spaced "});
  server.enqueue("/b", landed);

  auto client = make_client();
  auto reply = client->perform(get(server.base_url() + "/a"));
  ASSERT_TRUE(reply.ok()) << reply.error().text;
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, "{\"ok\":true}");
  // Names are expected in lower case and values without surrounding blanks. The length is 11
  // because {"ok":true} has 11 characters.
  HttpHeaders expected = {
      {"content-type", "application/json"}, {"x-thing", "spaced"}, {"content-length", "11"}};
  EXPECT_EQ(reply->headers, expected);

  // The first reply for this path was used up by the request above, so the redirect is queued
  // again.
  server.enqueue("/a", moved);
  HttpRequest stay = get(server.base_url() + "/a");
  stay.redirects = Redirects::none;
  auto unfollowed = client->perform(stay);
  ASSERT_TRUE(unfollowed.ok());
  EXPECT_EQ(unfollowed->status, 302);
  // Two requests for the followed redirect and one for the unfollowed one; a fourth would mean
  // that Redirects::none was ignored.
  EXPECT_EQ(server.request_count(), 3u);
}

// A posted text follows a 307 with its body, so leaving the host would hand it to another.
TEST(HttpClient, LeavesTheHostOnARedirectOnlyWhenAsked) {
  LoopbackServer server;
  MockReply moved;
  moved.status = 307;
  moved.headers = {{"Location", "http://localhost:" + std::to_string(server.port()) + "/b"}};
  // The path is requested twice, once refused and once followed, so the reply has to stay in
  // place.
  server.set_standing_reply("/a", moved);
  server.set_standing_reply("/b", MockReply::json("{\"landed\":true}"));
  auto client = make_client();
  HttpRequest request = get(server.base_url() + "/a");
  request.method = "POST";
  request.body = "the user's text";

  auto refused = client->perform(request);
  ASSERT_FALSE(refused.ok()) << refused->body;
  EXPECT_EQ(refused.error().text, "refused a redirect from 127.0.0.1 to another host: localhost");
  // Only the request to /a arrived, so the body was not sent on to the new host.
  EXPECT_EQ(server.request_count(), 1u);

  request.redirects = Redirects::any_host;
  auto followed = client->perform(request);
  ASSERT_TRUE(followed.ok()) << followed.error().text;
  EXPECT_EQ(followed->body, "{\"landed\":true}");
  const auto seen = server.requests();
  // The refused /a, the followed /a and then /b: the last one is at index 2. A 307 keeps the
  // method and the body, which is why the text arrives there.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].path(), "/b");
  EXPECT_EQ(seen[2].body, "the user's text");
}

TEST(HttpClient, ReusesItsConnectionForTheNextRequest) {
  LoopbackServer server;
  server.set_standing_reply("/r", MockReply::json("{}"));
  auto client = make_client();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->perform(get(server.base_url() + "/r")).ok());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The requests run one after another, so the first and the third sharing a connection shows that
  // it was kept open between them.
  EXPECT_EQ(seen[0].connection, seen[2].connection);
}

TEST(HttpClient, RefusesEveryProtocolButHttpAndHttps) {
  LoopbackServer server;
  MockReply to_file;
  to_file.status = 302;
  to_file.headers = {{"Location", "file:///etc/hostname"}};
  server.enqueue("/to-file", to_file);
  MockReply to_ftp;
  to_ftp.status = 301;
  // The address names this server's own port, so something is listening there and a refusal cannot
  // be put down to a closed port.
  to_ftp.headers = {{"Location", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"}};
  server.enqueue("/to-ftp", to_ftp);

  auto client = make_client();
  // Each forbidden scheme is tried both as the request's own address and as a redirect target,
  // since the two are separate ways in.
  for (std::string url : {std::string("file:///etc/hostname"),
                          "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x",
                          server.base_url() + "/to-file", server.base_url() + "/to-ftp"}) {
    auto reply = client->perform(get(url));
    EXPECT_FALSE(reply.ok()) << url << " answered " << reply->status;
  }
  // Only the two redirecting requests reached the server; the ftp one never connected.
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(HttpClient, RefusesAnAddressWithoutSchemeBeforeSending) {
  LoopbackServer server;
  auto client = make_client();
  const std::string port = std::to_string(server.port());
  // Without a scheme libcurl would guess one and could reach the server, so the zero count below
  // matters as much as the error. The bare literals are wrapped because the elements of the list
  // must share one type.
  for (std::string url : {"127.0.0.1:" + port + "/v1/chat/completions", std::string("localhost/v1"),
                          std::string(""), "http://127.0.0.1:" + port + "/with space"}) {
    auto reply = client->perform(get(url));
    ASSERT_FALSE(reply.ok()) << url;
    EXPECT_EQ(reply.error().kind, HttpError::Kind::other);
    EXPECT_NE(reply.error().text.find("invalid request address"), std::string::npos)
        << reply.error().text;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, RefusesHeadersThatCouldSmuggleOthersIn) {
  LoopbackServer server;
  server.set_standing_reply("/h", MockReply::json("{}"));
  auto client = make_client();
  // A line break in a value would end the header and start another. The value with a NUL gives its
  // length, 10, because a plain literal would stop at the NUL and look valid. The last three break
  // the name instead: a blank, a colon, and no name at all.
  const HttpHeaders bad[] = {
      {{"Authorization", "Bearer k\r\nX-Evil: 1"}},
      {{"Authorization", "Bearer k\n"}},
      {{"Authorization", "Bearer k\r"}},
      {{"Authorization", std::string("Bearer k\0x", 10)}},
      {{"Authorization", "Bearer k\x7f"}},
      {{"Authorization", "Bearer k\x01"}},
      {{"Bad Name", "v"}},
      {{"X-A:B", "v"}},
      {{"", "v"}},
  };
  for (const auto& headers : bad) {
    HttpRequest request = get(server.base_url() + "/h");
    request.headers = headers;
    auto reply = client->perform(request);
    ASSERT_FALSE(reply.ok()) << headers[0].first;
    // The value may be a key, so the error text must not carry it into a log or onto the screen.
    EXPECT_EQ(reply.error().text.find("Bearer"), std::string::npos) << "never echo a value";
  }
  EXPECT_EQ(server.request_count(), 0u);

  HttpRequest method = get(server.base_url() + "/h");
  // The method opens the request line, so line breaks in it could forge lines just as a header
  // value could.
  method.method = "GET /evil HTTP/1.1\r\n";
  EXPECT_FALSE(client->perform(method).ok());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(HttpClient, CapsTheReplyBodyInsteadOfGrowing) {
  LoopbackServer server;
  auto client = make_client();
  struct Case {
    std::size_t body_bytes;
    bool announced;  // Content-Length sent, or the body just runs until the connection ends
    bool ok;
  };
  // The limit is inclusive: with 1000 allowed, 1000 bytes pass and 1001 fail. An announced length
  // can be judged from the header, but a streamed body has to be counted as it arrives, so both
  // forms are tried.
  const Case cases[] = {
      {1000, true, true}, {1001, true, false}, {1000, false, true}, {5000, false, false}};
  for (const auto& c : cases) {
    MockReply reply;
    reply.body = std::string(c.body_bytes, 'b');
    reply.omit_length = !c.announced;
    server.enqueue("/big", reply);
    HttpRequest request = get(server.base_url() + "/big");
    request.max_body_bytes = 1000;
    auto answer = client->perform(request);
    // This has to be an assertion: the branches below read the body or the error, and each exists
    // only for the matching outcome.
    ASSERT_EQ(answer.ok(), c.ok) << c.body_bytes << (c.announced ? " announced" : " streamed");
    if (c.ok) {
      EXPECT_EQ(answer->body.size(), c.body_bytes);
    } else {
      EXPECT_EQ(answer.error().text, "response body larger than 1000 bytes");
    }
  }
}

TEST(HttpClient, APerRequestTimeOutReplacesTheWholeRequestLimit) {
  LoopbackServer server;
  MockReply silent;
  silent.never_answer = true;
  server.enqueue("/slow", silent);
  auto client = make_client();
  HttpRequest request = get(server.base_url() + "/slow");
  request.timeout = std::chrono::milliseconds(300);
  auto reply = client->perform(request);
  ASSERT_FALSE(reply.ok());
  // The kind sets a time-out apart from a cancelled request and from other failures, so callers
  // need not read the text.
  EXPECT_EQ(reply.error().kind, HttpError::Kind::timeout);
}

// Outcomes of requests started without waiting, gathered from the network thread.
class Outcomes {
 public:
  // The callback keeps a pointer to this object, so the object must outlive every request given a
  // sink. The lock is needed because results can arrive on the network thread while the test reads
  // them.
  HttpDone sink() {
    return [this](HttpResult result) {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
      changed_.notify_all();
    };
  }
  // The condition is tested before any waiting, so a bound of zero simply asks whether the results
  // are already there. Several checks below use this to prove that nothing was still outstanding.
  bool wait_for(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return results_.size() >= count; });
  }
  // Returns a copy and, despite its name, leaves the results in place, so it can be called again
  // and the caller can walk the copy without the lock.
  std::vector<HttpResult> taken() {
    std::lock_guard lock(mutex_);
    return results_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HttpResult> results_;
};

// Every request is in flight at once on the one network thread: a silent service holds no
// thread per request, and a request to a live one is answered meanwhile. Shutting down ends
// them all with the cancelled error, and later requests are refused the same way.
TEST(HttpClient, HundredsOfStalledRequestsWaitTogetherAndShutDownEndsThem) {
  constexpr std::size_t kStalled = 200;
  LoopbackServer silent;
  MockReply never;
  never.never_answer = true;
  silent.set_standing_reply("/stall", never);
  LoopbackServer live;
  live.set_standing_reply("/ok", MockReply::json("{}"));
  auto client = make_client();

  Outcomes stalled;
  for (std::size_t i = 0; i < kStalled; ++i)
    client->start(get(silent.base_url() + "/stall"), stalled.sink());
  // None of these requests gets an answer, so once the server has seen all 200 they are all open
  // at the same time.
  ASSERT_TRUE(silent.wait_for_requests(kStalled))
      << silent.request_count() << " of " << kStalled << " requests reached the silent service";
  auto answered = client->perform(get(live.base_url() + "/ok"));
  ASSERT_TRUE(answered.ok()) << answered.error().text;
  EXPECT_EQ(answered->status, 200);
  EXPECT_TRUE(stalled.taken().empty()) << "nothing came back from the silent service";

  // The callbacks must have run by the time this returns; the zero bound in the next check allows
  // no grace period.
  client->shut_down();
  ASSERT_TRUE(stalled.wait_for(kStalled, std::chrono::milliseconds(0)))
      << "shut_down returned before every transfer ended";
  for (const HttpResult& result : stalled.taken()) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, HttpError::Kind::cancelled);
    EXPECT_EQ(result.error().text, "request cancelled: the program is quitting");
  }

  // A fresh collector keeps the refused request apart from the 200 cancelled ones.
  Outcomes later;
  client->start(get(live.base_url() + "/ok"), later.sink());
  ASSERT_TRUE(later.wait_for(1, std::chrono::milliseconds(0))) << "refused at once";
  EXPECT_EQ(later.taken()[0].error().kind, HttpError::Kind::cancelled);
  auto blocked = client->perform(get(live.base_url() + "/ok"));
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().kind, HttpError::Kind::cancelled);
  // The one request is the one answered before the shutdown.
  EXPECT_EQ(live.request_count(), 1u) << "nothing sent after shut_down";
}

// A request refused before anything is sent is answered on the caller's thread at once.
TEST(HttpClient, StartAnswersAMalformedRequestAtOnce) {
  auto client = make_client();
  Outcomes outcomes;
  client->start(get("example.com/no-scheme"), outcomes.sink());
  ASSERT_TRUE(outcomes.wait_for(1, std::chrono::milliseconds(0)));
  ASSERT_FALSE(outcomes.taken()[0].ok());
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the prefix.
  EXPECT_EQ(outcomes.taken()[0].error().text.rfind("invalid request address: ", 0), 0u);
}

TEST(HttpStatus, UsesTheStandardReasonPhrases) {
  // 456 and 299 lie in valid ranges but have no standard phrase, and 0 is no status at all; they
  // must give the placeholder rather than the phrase of a neighbouring code.
  const std::pair<long, const char*> cases[] = {
      {200, "OK"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {456, "<unknown status code>"},
      {299, "<unknown status code>"},
      {0, "<unknown status code>"},
  };
  for (const auto& [status, phrase] : cases) {
    EXPECT_EQ(HttpClient::reason_phrase(status), phrase) << status;
    // The number is kept even when the phrase is unknown: 404 gives "404 Not Found" and 456 gives
    // "456 <unknown status code>".
    EXPECT_EQ(HttpClient::status_text(status), std::to_string(status) + " " + phrase);
  }
}

}  // namespace
}  // namespace ql
