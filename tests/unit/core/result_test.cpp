// Results and their early returns; the start-up copy of the environment.
#include "core/result.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/environment.hpp"
#include "support/temp_dir.hpp"

namespace ql {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(std::string("not a digit: ") + c);
  return c - '0';
}

// A digit is counted only after it has parsed, because the macro returns from this function on an
// error, before the increment.
Result<int> sum_of_digits(const char* text, int* steps) {
  int sum = 0;
  for (const char* p = text; *p; ++p) {
    QL_TRY_ASSIGN(const int digit, parse_digit(*p));
    ++*steps;
    sum += digit;
  }
  return sum;
}

// The digit's value is dropped and only its error is passed on, from a Result<int> into a
// Result<void>. An empty text succeeds, as the loop never runs.
Result<void> all_digits(const char* text) {
  for (const char* p = text; *p; ++p) QL_TRY(parse_digit(*p));
  return {};
}

TEST(Result, TryReturnsTheFirstErrorAndStopsThere) {
  int steps = 0;
  auto sum = sum_of_digits("123", &steps);
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum.value(), 6);
  EXPECT_EQ(steps, 3);

  steps = 0;
  // 1 and 2 are counted, x ends the function, and 4 is never looked at: two steps.
  auto bad = sum_of_digits("12x4", &steps);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "not a digit: x");
  EXPECT_EQ(steps, 2);

  EXPECT_TRUE(all_digits("42"));
  EXPECT_EQ(all_digits("4?").error().message, "not a digit: ?");
}

Result<std::unique_ptr<int>> boxed(int value) {
  return std::make_unique<int>(value);
}

Result<int> unbox(int value) {
  QL_TRY_ASSIGN(std::unique_ptr<int> box, boxed(value));  // move-only values move through
  return *box;
}

TEST(Result, TryMovesValuesOut) {
  EXPECT_EQ(unbox(7).value(), 7);
}

TEST(Environment, IsACopyTakenWhenAsked) {
  test::ScopedEnv set("QL_TEST_ENVIRONMENT_VALUE", "one=two");
  test::ScopedEnv empty("QL_TEST_ENVIRONMENT_EMPTY", "");
  // The copy is taken between the two settings of the same variable, so it must still hold
  // "one=two" after the change to "later".
  const Environment copy = Environment::of_process();
  test::ScopedEnv changed("QL_TEST_ENVIRONMENT_VALUE", "later");
  EXPECT_EQ(copy.get("QL_TEST_ENVIRONMENT_VALUE"), "one=two");
  EXPECT_EQ(copy.get("QL_TEST_ENVIRONMENT_EMPTY"), "");
  // A variable set to nothing is present for get() but absent for non_empty(); an unset one is
  // absent for get() too.
  EXPECT_EQ(copy.non_empty("QL_TEST_ENVIRONMENT_EMPTY"), std::nullopt);
  EXPECT_EQ(copy.get("QL_TEST_ENVIRONMENT_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace ql
