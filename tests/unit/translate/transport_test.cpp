// Failed connections through the real client, as the chain words them. The time-out cases
// take 3 s and 12 s; each is a case of its own so ctest can run them side by side.
#include <gtest/gtest.h>

#include <regex>

#include "engine_fixture.hpp"
#include "translate/deepl_engine.hpp"
#include "translate/dispatch.hpp"
#include "translate/free_engines.hpp"
#include "translate/vendor_proxy.hpp"

namespace ql {
namespace {

using test::MockReply;

const std::string kTimeoutText = "请求超时（12 秒），请检查网络/系统代理";
// "网络连接失败（<the client's text>）。若需代理，请确认系统代理已开启"
const std::string kConnectPattern = "网络连接失败（[^）]+）。若需代理，请确认系统代理已开启";

class Transport : public test::EngineTest {
 protected:
  // Points Google, Youdao, the proxy and DeepL's pro host at a port where nothing listens, so
  // connections are refused at once instead of timing out. The other hosts stay as context() gave
  // them.
  EngineContext closed_everywhere() {
    EngineContext ctx = context();
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::closed_port());
    ctx.hosts.google = ctx.hosts.youdao = ctx.hosts.vendor = ctx.hosts.deepl_pro = closed;
    return ctx;
  }
};

// With no engine chosen, Youdao is asked first and its failure starts its cool-down. The backup
// chain then lists Youdao as cooling, without a second attempt, followed by the connection
// failures of the other two.
TEST_F(Transport, NothingListeningGivesTheConnectionTextForEachEngine) {
  TSettings settings;
  auto result = translate_dispatch(closed_everywhere(), "text", settings);
  ASSERT_FALSE(result.ok());
  const std::regex whole(kConnectPattern + kBackupSeparator + kYoudaoCoolingText + "；" +
                         kConnectPattern + "；" + kConnectPattern);
  EXPECT_TRUE(std::regex_match(result.error().message, whole)) << result.error().message;
  // A stamp holds the moment the cool-down ends, not the moment of the failure: the test clock
  // plus the engine's cool-down length.
  EXPECT_EQ(youdao_stamp.load(), clock_ms + YOUDAO_COOLDOWN_MS);
  EXPECT_EQ(google_stamp.load(), clock_ms + GOOGLE_COOLDOWN_MS);
}

TEST_F(Transport, StalledConnectGivesTheTimeOutTextAndTheChainGoesOn) {
  test::StalledListener stalled;
  if (!stalled.stalled()) GTEST_SKIP() << "the kernel completed every queued connection";
  // Only Google stalls; the backups are refused at once, so the test waits for a single time-out.
  EngineContext ctx = closed_everywhere();
  ctx.hosts.google = "http://127.0.0.1:" + std::to_string(stalled.port());
  TSettings settings;
  settings.engine = "google";
  auto result = translate_dispatch(ctx, "text", settings);
  ASSERT_FALSE(result.ok());
  const std::regex whole(kTimeoutText + kBackupSeparator + kConnectPattern + "；" +
                         kConnectPattern + "；" + kGoogleCoolingText);
  EXPECT_TRUE(std::regex_match(result.error().message, whole)) << result.error().message;
}

TEST_F(Transport, SilentServiceGivesTheTimeOutTextAlone) {
  MockReply silent;
  silent.never_answer = true;
  server.enqueue("/v2/translate", silent);
  TSettings settings;
  settings.engine = "deepl";
  // The key does not end in :fx, so it counts as a pro key.
  settings.deeplKey = "key";
  auto result = translate_dispatch(context(), "text", settings);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kTimeoutText);
  EXPECT_EQ(server.request_count(), 1u) << "no backup for a key engine";
}

TEST_F(Transport, ResetAfterTheHeadersGivesTheClientsPlainText) {
  // The headers arrive and the connection is then reset before the 4000-character text is
  // complete. The connection was made, so the error must be neither the connection text nor the
  // time-out text, but it must not be empty.
  MockReply cut = MockReply::json(R"({"ok":true,"text":")" + std::string(4000, 'x') + "\"}");
  cut.reset_after_headers = true;
  server.enqueue("/api/translate", cut);
  auto result = translate_vendor_proxy(context(), "text", "zh-CN");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.find("网络连接失败"), std::string::npos);
  EXPECT_NE(result.error().message, kTimeoutText);
  EXPECT_FALSE(result.error().message.empty());
}

TEST_F(Transport, AReplyPastTheSizeCapIsRefused) {
  MockReply huge;
  // The body is a little over 9 MiB, 9 × 1048576 bytes of x plus brackets and quotes. With no
  // length declared, the client can only find out that it is too large while reading it.
  huge.body = "[\"" + std::string(9u << 20, 'x') + "\"]";
  huge.omit_length = true;
  server.enqueue("/translate_a/single", huge);
  auto result = translate_google_free(context(), "text", "zh-CN");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("response body larger than"), std::string::npos)
      << result.error().message;
}

}  // namespace
}  // namespace ql
