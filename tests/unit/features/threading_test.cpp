// Where each command runs and when it answers.
#include <gtest/gtest.h>

#include <algorithm>

#include <future>
#include <map>
#include <set>
#include <string>

#include "feature_fixture.hpp"
#include "support/pool_gate.hpp"

namespace ql::test {
namespace {

const std::set<std::string> kTaskCommands = {"net_translate",  "cloud_fetch", "check_app_update",
                                             "ocr_image",      "shot_region", "storage_takes_write",
                                             "storage_on_disk"};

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
    // Arguments are read inside the task, so even a refusal waits for a worker. The update
    // check's base of blanks is refused before anything is sent.
    json args = name == "check_app_update" ? json{{"base", " "}} : json::object();
    sent.emplace_back(name, send(name, std::move(args)));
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
  EXPECT_EQ(sent[0].second.answers->front().payload, "builder error: relative URL without a base");
}

// Every body answers once with its own result; none resolves as if it had worked when it did
// not. (net_translate, ocr_image and check_app_update are tested with their own subsystems: valid
// arguments would start real remote or engine work.)
TEST_F(FeatureCommands, EveryCommandAnswersOnceAndOnlyRealWorkResolves) {
  // Commands whose bodies are built answer with their own results (tested with their bodies).
  const std::set<std::string_view> built = {
      "get_inplace_state",   "hide_quick",          "toggle_quick_cmd",
      "set_autostart",       "get_autostart",       "open_url",
      "show_float_menu",     "float_menu_action",   "shot_cancel",
      "shot_backdrop",       "shot_region",         "hide_inplace",
      "open_in_main",        "copy_text",           "read_clipboard",
      "set_clipboard_watch", "set_clip_mode",       "set_float_clip_watch",
      "capture_text",        "open_float",          "close_float",
      "set_float_mode",      "storage_takes_write", "storage_on_disk"};
  // Built, and refused with its own text: the valid arguments' bytes are no image; no float
  // window exists.
  const std::map<std::string_view, std::string> refused = {
      {"copy_image", ""}, {"get_float_dock_info", "no float window"}};
  // The dock query goes first: a menu action later in the list builds the float window on the
  // loop, and once that has run the query is refused for the missing monitor instead.
  std::vector<std::string_view> names = command_names();
  std::stable_partition(names.begin(), names.end(),
                        [](std::string_view name) { return name == "get_float_dock_info"; });
  for (std::string_view name : names) {
    if (name == "net_translate" || name == "ocr_image" || name == "check_app_update") continue;
    SentCall sent = call(std::string(name), valid_args(name));
    ASSERT_TRUE(sent.known) << name;
    ASSERT_EQ(sent.answers->size(), 1u) << name;
    const Answer& answer = sent.answers->front();
    if (name == "cloud_fetch") {
      // The fixture's address is not the vendor's: refused before any connection.
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.payload, "云端代理仅允许访问 Quorlin 官方 API");
    } else if (built.count(name)) {
      EXPECT_TRUE(answer.ok) << name;
    } else if (name == "shot_start") {
      EXPECT_FALSE(answer.ok);
      EXPECT_EQ(answer.payload, "未找到显示器") << "the fake desktop has no monitor";
    } else if (auto it = refused.find(name); it != refused.end()) {
      EXPECT_FALSE(answer.ok) << name;
      if (!it->second.empty()) {
        EXPECT_EQ(answer.payload, it->second) << name;
      }
    } else {
      ADD_FAILURE() << name << " answered " << answer.payload << ": give it its expected answer";
    }
  }
}

}  // namespace
}  // namespace ql::test
