// Restarts in a row are bounded; a quiet spell after a restart starts a new row.
#include "core/restart_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ql {
namespace {

using std::chrono::milliseconds;

TEST(RestartBudget, TakesUpToTheBoundInARowThenRefusesUntilAQuietSpell) {
  struct Step {
    std::int64_t at_ms;
    bool granted;
    int in_a_row;
  };
  // Three in a row at most, a new row after 10 s without a restart.
  const std::vector<Step> steps = {
      {1000, true, 1},   {2000, true, 2},
      {3000, true, 3},   {4000, false, 3},  // the fourth in a row
      {13000, false, 3},  // refused ones do not move the row's end: 10 s after 3000 exactly
      {13001, true, 1},   // more than 10 s after the last restart
      {40000, true, 1},   // one now and then: always granted
      {50000, true, 2},  {60001, true, 1},
  };
  RestartBudget budget(3, milliseconds(10000));
  for (const Step& step : steps) {
    EXPECT_EQ(budget.take(step.at_ms), step.granted) << "at " << step.at_ms;
    EXPECT_EQ(budget.in_a_row(), step.in_a_row) << "at " << step.at_ms;
  }
}

// What was seen working after its restart ends the row, also one that reached the bound.
TEST(RestartBudget, AResetStartsANewRowAtOnce) {
  RestartBudget budget(3, milliseconds(10000));
  for (std::int64_t at = 1; at <= 3; ++at) ASSERT_TRUE(budget.take(at * 100));
  EXPECT_FALSE(budget.take(400));
  budget.reset();
  EXPECT_EQ(budget.in_a_row(), 0);
  EXPECT_TRUE(budget.take(500));
  EXPECT_EQ(budget.in_a_row(), 1);
  for (std::int64_t at = 6; at <= 12; ++at) {  // worked after each one: never refused
    budget.reset();
    EXPECT_TRUE(budget.take(at * 100)) << at;
    EXPECT_EQ(budget.in_a_row(), 1);
  }
}

TEST(RestartBudget, EachRestartOfARowWaitsTwiceAsLongAsTheOneBefore) {
  RestartBudget budget(4, milliseconds(60000), milliseconds(500));
  const std::vector<milliseconds> waits = {milliseconds(500), milliseconds(1000),
                                           milliseconds(2000), milliseconds(4000)};
  for (std::size_t i = 0; i < waits.size(); ++i) {
    ASSERT_TRUE(budget.take(static_cast<std::int64_t>(i) * 100));
    EXPECT_EQ(budget.wait(), waits[i]) << i;
  }
  budget.reset();
  ASSERT_TRUE(budget.take(1000));
  EXPECT_EQ(budget.wait(), milliseconds(500)) << "a new row starts short again";
}

TEST(RestartBudget, NoneAllowedMeansNeverRestarted) {
  RestartBudget budget(0, milliseconds(10));
  EXPECT_FALSE(budget.take(0));
  EXPECT_FALSE(budget.take(1000000));
  EXPECT_EQ(budget.in_a_row(), 0);
}

}  // namespace
}  // namespace ql
