// The argument reader's values, and the guard between a body and the page's reply.
#include "app/args.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/main_loop.hpp"
#include "support/main_context.hpp"

namespace ql::test {
namespace {

using arg::key;

TEST(ArgReader, OptionalNumberReadsNullAndMissingAsAbsentAndAcceptsIntegers) {
  struct Case {
    const char* args;
    std::optional<double> expected;
  };
  // 18446744073709551615 is 2^64 - 1, which a double cannot hold; the literal and the parsed
  // integer must both round to the same neighbour, 2^64.
  for (const Case& c : {Case{"{}", std::nullopt}, Case{R"({"size":null})", std::nullopt},
                        Case{R"({"size":48})", 48.0}, Case{R"({"size":-3})", -3.0},
                        Case{R"({"size":18446744073709551615})", 18446744073709551615.0},
                        Case{R"({"size":0.5})", 0.5}}) {
    const json args = json::parse(c.args);
    auto size = ArgReader("set_float_mode", args).read(key<arg::Optional<arg::Number>>("size"));
    ASSERT_TRUE(size) << c.args;
    EXPECT_EQ(size.value(), c.expected) << c.args;
  }
}

// The values come back in the order the keys are declared, not the order of the JSON text: body is
// sent first and read last. The key token is not sent at all and must read as absent without
// failing the others.
TEST(ArgReader, ReadsAllInOrderAndKeepsValuesAsSent) {
  const json args = json::parse(R"({"body":{"b":1,"a":[null]},"url":"u\u0000v","on":false})");
  auto values = ArgReader("cmd", args)
                    .read_all(key<arg::String>("url"), key<arg::Bool>("on"),
                              key<arg::Optional<arg::String>>("token"),
                              key<arg::Optional<arg::Value>>("body"));
  ASSERT_TRUE(values) << values.error().message;
  const auto& [url, on, token, body] = values.value();
  // The JSON escape puts a NUL inside the string, so the expected value needs an explicit length
  // of 3; built from the bare literal it would end after "u".
  EXPECT_EQ(url, std::string("u\0v", 3));
  EXPECT_FALSE(on);
  EXPECT_FALSE(token.has_value());
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(*body, json::parse(R"({"a":[null],"b":1})"));
}

// A present null gives an empty optional, not an optional that holds a JSON null.
TEST(ArgReader, OptionalValueTreatsNullAsAbsent) {
  const json args = json::parse(R"({"body":null})");
  auto body = ArgReader("cloud_fetch", args).read(key<arg::Optional<arg::Value>>("body"));
  ASSERT_TRUE(body);
  EXPECT_FALSE(body.value().has_value());
}

// Gives only the reason. The ArgReader puts the argument and command names in front of it, as the
// expected texts in the next test show.
Result<int> read_even(const json& value) {
  if (value.is_number_integer() && value.get<int>() % 2 == 0) return value.get<int>();
  return fail("invalid value: " + json_kind_text(value) + ", expected an even number");
}

TEST(ArgReader, RecordReaderGivesItsOwnReasonAndMissingStaysTheReaderText) {
  using Even = arg::Record<int, read_even>;
  const json good = json::parse(R"({"n":4})"), bad = json::parse(R"({"n":3})");
  auto four = ArgReader("c", good).read(key<Even>("n"));
  ASSERT_TRUE(four);
  EXPECT_EQ(four.value(), 4);
  auto three = ArgReader("c", bad).read(key<Even>("n"));
  ASSERT_FALSE(three);
  EXPECT_EQ(
      three.error().message,
      "invalid args `n` for command `c`: invalid value: integer `3`, expected an even number");
  auto none = ArgReader("c", json::object()).read(key<Even>("n"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message,
            "invalid args `n` for command `c`: command c missing required key n");
}

// run_command through real replies on the main context.
class RunCommand : public ::testing::Test {
 protected:
  struct Answer {
    bool ok = false;
    std::string payload;
  };

  RunCommand() { mark_main_thread(); }

  template <typename Body, typename... K>
  Answer run(const char* command, const char* args, Body body, arg::Arg<K>... declared) {
    // The reply callback shares ownership, so the list outlives this call if an answer comes late.
    // A list rather than one slot lets a second answer be counted instead of overwriting the
    // first.
    auto answers = std::make_shared<std::vector<Answer>>();
    CommandCall call{command, json::parse(args), "main", Reply([answers](bool ok, std::string p) {
                       answers->push_back({ok, std::move(p)});
                     })};
    run_command(call, body, declared...);
    // Checked before the context is pumped: the reply must already count as answered when
    // run_command returns, for bodies that throw as well.
    EXPECT_TRUE(call.reply.answered());
    pump_until([&] { return !answers->empty(); });
    // pump_until stops at the first answer; this drains what is still queued, so a duplicate would
    // show in the count below.
    pump_ready();
    EXPECT_EQ(answers->size(), 1u);
    // EXPECT_EQ does not stop the function, and front() on an empty vector is undefined, so an
    // unanswered call yields a default Answer with ok false.
    return answers->empty() ? Answer{} : answers->front();
  }
};

TEST_F(RunCommand, BodyExceptionBecomesTheRejectionText) {
  Answer a = run(
      "copy_text", R"({"text":"x"})",
      [](const std::string&) -> Result<json> { throw std::runtime_error("剪贴板不可用"); },
      key<arg::String>("text"));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload, "剪贴板不可用");
}

// An int carries no what() text, so the rejection falls back to a fixed sentence that names the
// command.
TEST_F(RunCommand, NonStandardThrowStillAnswers) {
  Answer a = run("open_float", "{}", []() -> Result<json> { throw 42; });
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.payload, "command open_float ended abnormally");
}

// The page sends "enable" while the command declares "enabled", so the required key is missing and
// the call is rejected before the body can count a run.
TEST_F(RunCommand, ArgumentErrorRunsNoBody) {
  int runs = 0;
  Answer a = run(
      "set_autostart", R"({"enable":true})",
      [&](bool) -> Result<json> {
        ++runs;
        return json(true);
      },
      key<arg::Bool>("enabled"));
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(a.ok);
}

TEST_F(RunCommand, ValueResolvesAsPageJson) {
  Answer a = run("get_float_dock_info", "{}", []() -> Result<json> {
    return json{{"z", 1}, {"a", "\u2028"}};
  });
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.payload, R"({"a":"\u2028","z":1})");
}

}  // namespace
}  // namespace ql::test
