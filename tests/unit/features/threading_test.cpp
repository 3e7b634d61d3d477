// Where each command runs and when it answers.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>
#include <string>

#include "feature_fixture.hpp"

namespace ql::test {
namespace {

const std::set<std::string> kTaskCommands = {"net_translate", "cloud_fetch", "check_app_update",
                                             "ocr_image", "shot_region"};

// Occupies every worker of a pool until opened, so work queued behind it cannot start.
class PoolGate {
 public:
  explicit PoolGate(TaskPool& pool) : open_(promise_.get_future().share()) {
    for (std::size_t i = 0; i < pool.size(); ++i) pool.post([open = open_] { open.wait(); });
  }
  ~PoolGate() { open(); }
  void open() {
    if (!opened_) promise_.set_value();
    opened_ = true;
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> open_;
  bool opened_ = false;
};

TEST_F(FeatureCommands, LoopCommandsAnswerBeforeDispatchReturns) {
  PoolGate gate(app_->tasks());  // nothing may lean on the pool
  for (std::string_view name : command_names()) {
    if (kTaskCommands.count(std::string(name))) continue;
    SentCall sent = send(std::string(name), valid_args(name));
    ASSERT_TRUE(sent.known) << name;
    EXPECT_TRUE(sent.reply.answered()) << name;
    EXPECT_TRUE(sent.answers->empty()) << name << ": delivered outside the main context";
  }
}

TEST_F(FeatureCommands, TaskCommandsAnswerLaterFromThePool) {
  PoolGate gate(app_->tasks());
  std::vector<std::pair<std::string, SentCall>> sent;
  for (const std::string& name : kTaskCommands) {
    // Arguments are read inside the task, so even a refusal waits for a worker.
    sent.emplace_back(name, send(name, json::object()));
    ASSERT_TRUE(sent.back().second.known) << name;
  }
  for (auto& [name, call] : sent) EXPECT_FALSE(call.reply.answered()) << name;

  gate.open();
  const auto main_thread = std::this_thread::get_id();
  for (auto& [name, call] : sent) {
    ASSERT_TRUE(pump_until([&] { return !call.answers->empty(); })) << name;
    EXPECT_EQ(call.answers->front().thread, main_thread) << name;
    EXPECT_FALSE(call.answers->front().ok) << name;
  }
  pump_ready();
  for (auto& [name, call] : sent) EXPECT_EQ(call.answers->size(), 1u) << name;
  EXPECT_EQ(sent[0].first, "check_app_update");  // the one without a required argument
  EXPECT_EQ(sent[0].second.answers->front().payload, "该功能尚未提供：check_app_update");
}

// Bodies of subsystems not built yet must refuse, never resolve as if they had worked.
// (net_translate and ocr_image are the translation and OCR subsystems' own, tested there:
// valid arguments would start real engine work.)
TEST_F(FeatureCommands, EveryCommandAnswersOnceAndOnlyRealWorkResolves) {
  // Commands whose bodies are built answer with their own results (tested with their bodies).
  const std::set<std::string_view> built = {
      "get_inplace_state", "hide_quick", "toggle_quick_cmd", "set_autostart", "get_autostart",
      "open_url",          "open_float", "close_float",      "set_float_mode"};
  // Built, and refusing with their own text here (no window of theirs exists).
  const std::map<std::string_view, std::string> refused = {
      {"get_float_dock_info", "no float window"}};
  for (std::string_view name : command_names()) {
    if (name == "net_translate" || name == "ocr_image") continue;
    SentCall sent = call(std::string(name), valid_args(name));
    ASSERT_TRUE(sent.known) << name;
    ASSERT_EQ(sent.answers->size(), 1u) << name;
    const Answer& answer = sent.answers->front();
    if (built.count(name)) {
      EXPECT_TRUE(answer.ok) << name;
    } else if (auto it = refused.find(name); it != refused.end()) {
      EXPECT_FALSE(answer.ok) << name;
      EXPECT_EQ(answer.payload, it->second) << name;
    } else {
      EXPECT_FALSE(answer.ok) << name << " resolved with " << answer.payload;
      EXPECT_EQ(answer.payload, "该功能尚未提供：" + std::string(name));
    }
  }
}

}  // namespace
}  // namespace ql::test
