// The shared state as a fresh process has it, and the in-place card's polling answer.
#include <gtest/gtest.h>

#include <stdexcept>

#include "feature_fixture.hpp"

namespace ql::test {
namespace {

TEST_F(FeatureCommands, FreshStateHasItsInitialValues) {
  AppState& state = app_->state();
  EXPECT_EQ(state.http_client, nullptr);  // the one handed in
  // get() gives an optional, so these comparisons fail on an empty result as well as on a wrong
  // text.
  EXPECT_EQ(state.clip_mode.get(), std::optional<std::string>("double_c"));
  EXPECT_EQ(state.self_written_clip.get(), std::optional<std::string>(""));
  EXPECT_EQ(state.float_epoch.load(), 0u);
  EXPECT_EQ(state.google_cooldown_until.load(), 0u);
  EXPECT_EQ(state.youdao_cooldown_until.load(), 0u);
  EXPECT_FALSE(state.float_clip_watch.load());
  EXPECT_FALSE(state.quitting.load());
  EXPECT_FALSE(state.float_panel_mode.load());
  EXPECT_FALSE(state.inplace_state.poisoned());
}

// With nothing stored yet, the absent members are still written, as null, so a poll gets the same
// five members each time.
TEST_F(FeatureCommands, FreshInplaceStateAnswersEpochZeroAndNulls) {
  SentCall sent = call("get_inplace_state", json::object());
  ASSERT_EQ(sent.answers->size(), 1u);
  EXPECT_TRUE(sent.answers->front().ok);
  EXPECT_EQ(sent.answers->front().payload,
            R"({"epoch":0,"pending":null,"text":null,"detail":null,"error":null})");
}

// The five outer members come in a fixed order, but those inside pending come sorted by name:
// stored as width, msg, height, they are answered as height, msg, width.
TEST_F(FeatureCommands, InplaceStateKeepsMemberOrderAndPendingAsStored) {
  app_->state().inplace_state.set(
      InplaceState{7, json::parse(R"({"width":3,"msg":"正在识别截图文字…","height":2})"),
                   std::nullopt, std::nullopt, "截图失败"});
  SentCall sent = call("get_inplace_state", json::object());
  ASSERT_EQ(sent.answers->size(), 1u);
  EXPECT_TRUE(sent.answers->front().ok);
  EXPECT_EQ(sent.answers->front().payload,
            R"({"epoch":7,"pending":{"height":2,"msg":"正在识别截图文字…","width":3},)"
            R"("text":null,"detail":null,"error":"截图失败"})");
}

TEST_F(FeatureCommands, PoisonedInplaceLockIsRefused) {
  // An exception that leaves the callback reaches the caller and also marks the lock as poisoned,
  // since the state may be half written.
  EXPECT_THROW(app_->state().inplace_state.with(
                   [](InplaceState&) -> int { throw std::runtime_error("writer failed halfway"); }),
               std::runtime_error);
  // The command still answers once, with a refusal, and does not hand out the state left behind.
  SentCall sent = call("get_inplace_state", json::object());
  ASSERT_EQ(sent.answers->size(), 1u);
  EXPECT_FALSE(sent.answers->front().ok);
  EXPECT_EQ(sent.answers->front().payload, "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace ql::test
