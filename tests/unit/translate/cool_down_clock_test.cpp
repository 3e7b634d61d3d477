// The free engines' cool-downs on a wall clock the test steps: however the clock moves after
// a failure, a cool-down refuses for at most its own length from now.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine_fixture.hpp"
#include "translate/free_engines.hpp"

namespace ql {
namespace {

using test::MockReply;

constexpr std::int64_t kHour = 3'600'000;

struct ClockCase {
  const char* name;
  // Where the clock stands at the next request, from the failure; a fraction of the period
  // (in 1/4) and whole milliseconds more.
  std::int64_t quarters;
  std::int64_t ms;
  bool refused;
};

class CoolDownClock : public test::EngineTest {
 protected:
  using Run = std::function<EngineResult(const EngineContext&)>;

  void check(const std::string& path, const std::string& answer, std::uint64_t period,
             std::atomic<std::uint64_t>& stamp, const std::string& cooling, const Run& run) {
    const ClockCase cases[] = {
        {"the last millisecond of the period", 4, -1, true},
        {"the end of the period", 4, 0, false},
        {"half-way", 2, 0, true},
        {"set back 8 h at once", 0, -8 * kHour, false},
        {"set back 8 h, half-way", 2, -8 * kHour, false},
        {"set back 8 h and more than a period", -4, -8 * kHour, false},
        {"set back a quarter, half-way in", 1, 0, true},
        {"set back to the failure's millisecond", 0, 0, true},
        {"set back a millisecond before the failure", 0, -1, false},
    };
    // A clock kept in local time, 8 h ahead of UTC until it is put right.
    const std::uint64_t failed_at = clock_ms + 8 * kHour;
    for (const ClockCase& c : cases) {
      SCOPED_TRACE(c.name);
      stamp = 0;
      clock_ms = failed_at;
      server.set_standing_reply(path, MockReply::json("<html>busy</html>", 503));
      ASSERT_FALSE(run(context()));
      ASSERT_EQ(stamp.load(), failed_at + period);

      const std::size_t sent = server.request_count();
      server.set_standing_reply(path, MockReply::json(answer));
      clock_ms = failed_at + static_cast<std::uint64_t>(
                                 c.quarters * static_cast<std::int64_t>(period) / 4 + c.ms);
      const EngineResult result = run(context());
      if (c.refused) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, cooling);
        EXPECT_EQ(server.request_count(), sent) << "nothing sent while cooling";
      } else {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->text, "你好");
        EXPECT_EQ(server.request_count(), sent + 1);
      }
    }
  }
};

TEST_F(CoolDownClock, Google) {
  check("/translate_a/single", R"([[["你好","hello"]],null,"en"])", GOOGLE_COOLDOWN_MS,
        google_stamp, kGoogleCoolingText,
        [](const EngineContext& ctx) { return translate_google_free(ctx, "hello", "zh-CN"); });
}

TEST_F(CoolDownClock, Youdao) {
  check("/trans", R"({"errorCode":"0","translation":["你好"]})", YOUDAO_COOLDOWN_MS, youdao_stamp,
        kYoudaoCoolingText,
        [](const EngineContext& ctx) { return translate_youdao(ctx, "hello", "zh-CN"); });
}

}  // namespace
}  // namespace ql
