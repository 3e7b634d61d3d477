// The command table: what features add, how the dispatcher finds and runs it, and the
// desktop actions that a missing feature only logs.
#include "app/command_table.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "core/main_loop.hpp"
#include "support/app_on_fakes.hpp"

namespace ql {
namespace {

// Besides the outcome, keeps the thread the reply callback ran on, so a test can tell where the
// answer arrived apart from where the body ran.
struct Answer {
  bool answered = false;
  bool ok = false;
  std::string payload;
  std::thread::id thread;
};

class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest() { mark_main_thread(); }

  // Dispatches and waits (bounded) on the main context for the one answer.
  std::shared_ptr<Answer> call(const std::string& name, json args, bool* known = nullptr) {
    // Shared with the reply callback, so an answer that comes after the time limit still writes to
    // live memory.
    auto answer = std::make_shared<Answer>();
    Reply reply([answer](bool ok, std::string payload) {
      *answer = Answer{true, ok, std::move(payload), std::this_thread::get_id()};
    });
    // When dispatch finds no such command, the wait below is skipped, since no answer is expected;
    // the caller sees this through known.
    const bool found = dispatch(app_, CommandCall{name, std::move(args), "main", reply});
    if (known) *known = found;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The iteration does not block, so the clock is looked at on every pass without needing a
    // timer source to wake the loop.
    while (found && !answer->answered && std::chrono::steady_clock::now() < give_up)
      g_main_context_iteration(nullptr, FALSE);
    return answer;
  }

  // Must stay declared before app_, which is bound to a member of it.
  test::AppOnFakes fakes_;
  App& app_ = fakes_.app;
};

TEST_F(CommandTableTest, EntriesReadTheirArgumentsThenAnswerWithTheBody) {
  std::thread::id ran_on;
  // One add call takes both entries, and names() must list them in the order given. They differ in
  // where the body runs: Runs::loop on the thread that iterates the context, Runs::task on the
  // pool.
  ASSERT_TRUE(app_.commands().add({command(
                                       "twice", Runs::loop,
                                       [&](App&, double n) -> Result<json> {
                                         ran_on = std::this_thread::get_id();
                                         return json(n * 2);
                                       },
                                       arg::key<arg::Number>("n")),
                                   command(
                                       "later", Runs::task,
                                       [&](App&, const std::string& s) -> Result<json> {
                                         ran_on = std::this_thread::get_id();
                                         return fail("refused: " + s);
                                       },
                                       arg::key<arg::String>("s"))}));
  EXPECT_EQ(app_.commands().names(), (std::vector<std::string_view>{"twice", "later"}));

  auto doubled = call("twice", {{"n", 21}});
  EXPECT_TRUE(doubled->ok);
  // The integer 21 is read as a double, so the body returns 42.0 and the payload keeps its
  // fraction instead of reading "42".
  EXPECT_EQ(doubled->payload, "42.0");
  EXPECT_EQ(ran_on, std::this_thread::get_id()) << "a loop command runs on the loop";

  auto refused = call("later", {{"s", "x"}});
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->payload, "refused: x");
  EXPECT_NE(ran_on, std::this_thread::get_id()) << "a task runs on the pool";
  EXPECT_EQ(refused->thread, std::this_thread::get_id()) << "and is answered on the loop";

  // A numeric string is not converted: "21" is refused with the type error, although the integer
  // 21 was accepted above.
  auto bad = call("twice", {{"n", "21"}});
  EXPECT_FALSE(bad->ok);
  EXPECT_EQ(bad->payload,
            "invalid args `n` for command `twice`: invalid type: string \"21\", expected f64");
}

TEST_F(CommandTableTest, UnknownNamesAreLeftToTheCaller) {
  // Starts as true so that the check below passes only if dispatch reported false.
  bool known = true;
  auto answer = call("nothing", json::object(), &known);
  EXPECT_FALSE(known);
  EXPECT_FALSE(answer->answered);
  EXPECT_EQ(unknown_command_text("nothing"), "Command nothing not found");
}

TEST_F(CommandTableTest, ANameIsAddedOnce) {
  // Builds a fresh entry for each add, so the second attempt fails because of the name alone.
  const auto entry = [] {
    return command("dup", Runs::loop, [](App&) -> Result<json> { return json(nullptr); });
  };
  ASSERT_TRUE(app_.commands().add({entry()}));
  auto again = app_.commands().add({entry()});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "command dup added twice");
  // The refused add leaves the table as it was, with the one entry from the first call.
  EXPECT_EQ(app_.commands().names().size(), 1u);

  // Actions follow the same rule as commands: the second add under one name is refused.
  ASSERT_TRUE(app_.commands().add_action("act", [](App&) {}));
  EXPECT_FALSE(app_.commands().add_action("act", [](App&) {}));
}

TEST_F(CommandTableTest, ActionsRunWhenAFeatureProvidesThemAndOnlyLogOtherwise) {
  int runs = 0;
  // The action gets the same App object that run_action was given, compared by address, not a
  // copy.
  ASSERT_TRUE(app_.commands().add_action("show_main", [&](App& app) {
    EXPECT_EQ(&app, &app_);
    ++runs;
  }));
  app_.commands().run_action(app_, "show_main");
  // Nothing was added under this name. The call must return normally, leave runs at 1 and write
  // one line to the debug log, which is searched for from the bracket that ends the line's prefix.
  app_.commands().run_action(app_, "start_screenshot");
  EXPECT_EQ(runs, 1);
  EXPECT_NE(
      fakes_.debug_log_text().find("] start_screenshot: no feature carries out this action\n"),
      std::string::npos);
}

}  // namespace
}  // namespace ql
