// The proxy's checks in their order and texts, the request it builds from the checked parts,
// and what the page gets for each kind of reply. Nothing here connects: the request is only
// planned (the e2e tests send real ones to a loopback https server).
#include "cloud/cloud_fetch.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace ql {
namespace {

// Built once at static initialisation and only read afterwards. The test that needs another vendor
// host builds its own value.
const VendorApi kVendor = vendor_api("https://api.quorlin.app/");

// The tests compare these texts whole with the error's message, so a change of wording in the
// proxy must be made here too.
constexpr const char* kInvalid = "云端请求地址无效";
constexpr const char* kNotVendor = "云端代理仅允许访问 Quorlin 官方 API";
constexpr const char* kCredentials = "云端请求地址不得包含认证信息";
constexpr const char* kMethod = "云端代理仅支持 GET/POST";

// The strings are literals and outlive the table. A null method and an empty one are different
// cases: the first means none was given, the second is a given method that gets refused.
struct RefusalCase {
  const char* url;
  const char* method;  // nullptr: absent
  const char* text;
};

// Rows that break several rules pin the order of the checks: address, vendor, credentials, method.
// The vendor name used as a user name before another host gives the vendor text, not the
// credentials one, and the password row with PUT gives the credentials text. A wrong scheme on the
// right host is worded like a wrong host. The method is not trimmed, so " GET" is refused.
const RefusalCase kRefusals[] = {
    {"not a url", nullptr, kInvalid},
    {"https://", "PUT", kInvalid},  // the address is judged before the method
    {"http://api.quorlin.app/api/sync/pull", nullptr, kNotVendor},
    {"https://api.quorlin.app.evil.com/", nullptr, kNotVendor},
    {"https://api.quorlin.app@evil.com/", nullptr, kNotVendor},
    {"https://evil.com/#@api.quorlin.app", nullptr, kNotVendor},
    {"wss://api.quorlin.app/", nullptr, kNotVendor},
    {"file:///etc/passwd", nullptr, kNotVendor},
    {"https://u@api.quorlin.app/x", nullptr, kCredentials},
    {"https://:secret@api.quorlin.app/x", "PUT", kCredentials},
    {"https://api.quorlin.app/x", "PUT", kMethod},
    {"https://api.quorlin.app/x", " GET", kMethod},
    {"https://api.quorlin.app/x", "", kMethod},
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. The null check is needed because streaming a null char pointer is undefined.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.url << " " << (c.method ? c.method : "(no method)");
}

class CloudRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CloudRefusals, RefusesWithTheFirstFailedCheck) {
  const RefusalCase& c = GetParam();
  // Null becomes nullopt while "" stays a present, empty method, which is what lets the last row
  // expect a refusal.
  CloudCall call{c.url, c.method ? std::optional<std::string>(c.method) : std::nullopt, {}, {}};
  auto planned = plan_cloud_request(kVendor, call);
  ASSERT_FALSE(planned.ok()) << c.url;
  EXPECT_EQ(planned.error().message, c.text) << c.url;
}

// Each row runs as a test of its own, numbered by its place in the table, so a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, CloudRefusals, ::testing::ValuesIn(kRefusals));

TEST(CloudRequest, IsBuiltFromTheCheckedParts) {
  CloudCall call{"  HTTPS://API.quorlin.app:8443/api/../api/sync/pull?a b#frag", "post",
                 "  tok-1  ", json{{"token", "tok-1"}}};
  auto planned = plan_cloud_request(kVendor, call);
  ASSERT_TRUE(planned.ok()) << planned.error().message;
  EXPECT_EQ(planned->method, "POST");
  // "/api/../api" folds to "/api", the blank in the query becomes %20 and the fragment is dropped.
  // Port 8443 stays because it is not the https default.
  EXPECT_EQ(planned->url, "https://api.quorlin.app:8443/api/sync/pull?a%20b");
  // A redirect could lead to an address that none of the checks has seen, with the bearer token in
  // the request.
  EXPECT_EQ(planned->redirects, Redirects::none);
  EXPECT_EQ(planned->max_body_bytes, kMaxCloudReplyBytes);
  EXPECT_EQ(planned->timeout, std::chrono::milliseconds(kCloudTimeout));
  EXPECT_EQ(planned->body, R"({"token":"tok-1"})");
  // The token arrives padded with blanks and must be trimmed. The headers are compared as a whole,
  // so an extra one fails the test too.
  const HttpHeaders expected = {{"Authorization", "Bearer tok-1"},
                                {"Content-Type", "application/json"}};
  EXPECT_EQ(planned->headers, expected);
}

TEST(CloudRequest, GetWithoutTokenOrBodySendsNeither) {
  // A token of blanks only must count as no token, otherwise an empty "Bearer" header would be
  // sent.
  for (std::optional<std::string> token :
       {std::optional<std::string>{}, std::optional<std::string>{" \t "}}) {
    auto planned = plan_cloud_request(
        kVendor, {"https://api.quorlin.app/api/v1/user/plan", {}, token, json(nullptr)});
    ASSERT_TRUE(planned.ok());
    EXPECT_EQ(planned->method, "GET");
    EXPECT_TRUE(planned->headers.empty());
    EXPECT_TRUE(planned->body.empty());
  }
}

TEST(CloudRequest, OnlyTheAiPathWaitsSixtySeconds) {
  // The path has to match exactly: a query does not change the wait, but one more slash at the end
  // brings back the ordinary timeout.
  const std::pair<const char*, std::chrono::seconds> cases[] = {
      {"https://api.quorlin.app/api/v1/translate/ai", kCloudAiTimeout},
      {"https://api.quorlin.app/api/v1/translate/ai?x=1", kCloudAiTimeout},
      {"https://api.quorlin.app/api/v1/translate/ai/", kCloudTimeout},
      {"https://api.quorlin.app/api/v1/translate", kCloudTimeout},
  };
  for (const auto& [url, timeout] : cases) {
    auto planned = plan_cloud_request(kVendor, {url, "POST", {}, {}});
    ASSERT_TRUE(planned.ok()) << url;
    EXPECT_EQ(planned->timeout, std::chrono::milliseconds(timeout)) << url;
  }
}

TEST(CloudRequest, TokenThatCannotStandInAHeaderIsRefusedBeforeSending) {
  auto planned =
      plan_cloud_request(kVendor, {"https://api.quorlin.app/x", {}, "tok\r\nX-Evil: 1", {}});
  ASSERT_FALSE(planned.ok());
  EXPECT_EQ(planned.error().message, "invalid HTTP header value (header Authorization)");
}

TEST(CloudRequest, VendorHostWithPortAdmitsThatHostOnAnyPort) {
  VendorApi local = vendor_api("https://localhost:4443");
  EXPECT_EQ(local.host, "localhost");
  EXPECT_TRUE(plan_cloud_request(local, {"https://LOCALHOST:9/a", {}, {}, {}}).ok());
  EXPECT_FALSE(plan_cloud_request(local, {"https://127.0.0.1:4443/a", {}, {}, {}}).ok());
}

struct ReplyCase {
  long status;
  const char* body;
  bool resolves;
  const char* expected;  // the JSON resolved with, or the rejection text
};

// A 2xx reply without usable JSON still resolves, with ok false and its status. For a failure,
// "message" is used only when "error" is absent: an empty or non-string "error" leads to the
// general text even with a "message" beside it. A redirect status is a failure as well, since
// redirects are not followed.
const ReplyCase kReplies[] = {
    {200, R"({"ok":true,"token":"t"})", true, R"({"ok":true,"token":"t"})"},
    {204, "", true, R"({"httpStatus":204,"ok":false})"},
    {200, "<html>hi</html>", true, R"({"httpStatus":200,"ok":false})"},
    {401, R"({"error":"登录已过期"})", false, "登录已过期"},
    {403, R"({"error":"","message":"m"})", false, "服务端返回 HTTP 403"},
    {403, R"({"error":5,"message":"m"})", false, "服务端返回 HTTP 403"},
    {400, R"({"message":"邮箱已注册"})", false, "邮箱已注册"},
    {400, R"({"message":""})", false, "服务端返回 HTTP 400"},
    {500, "<html>oops</html>", false, "服务端返回 HTTP 500"},
    {502, R"(["error"])", false, "服务端返回 HTTP 502"},
    {307, "", false, "服务端返回 HTTP 307"},
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.status << " " << c.body;
}

class CloudReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CloudReplies, GiveThePageTheValueOrTheReason) {
  const ReplyCase& c = GetParam();
  auto value = read_cloud_reply(c.status, c.body);
  // Stops the test on a mismatch, because the branches below read the value or the error according
  // to c.resolves.
  ASSERT_EQ(value.ok(), c.resolves) << c.body;
  if (c.resolves) {
    // Comparing parsed JSON keeps key order and spacing out of the result.
    EXPECT_EQ(*value, json::parse(c.expected));
  } else {
    EXPECT_EQ(value.error().message, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloudReplies, ::testing::ValuesIn(kReplies));

}  // namespace
}  // namespace ql
