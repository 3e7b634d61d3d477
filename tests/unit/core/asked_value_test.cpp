// An asked value stands until the party shows it or the wait is over, whatever else the
// party shows meanwhile.
#include "core/asked_value.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace ql {
namespace {

using Place = std::pair<int, int>;

TEST(AskedValue, StandsThroughOtherAnswersUntilShown) {
  AskedValue<Place> place(std::chrono::milliseconds(2000));
  EXPECT_EQ(place.standing(0), std::nullopt);
  place.ask({1580, 680}, 1000);
  // The window manager reports the old place first (a size change answered before the move).
  place.shown({1841, 810});
  EXPECT_EQ(place.standing(1100), (Place{1580, 680}));
  place.shown({1580, 680});
  EXPECT_EQ(place.standing(1200), std::nullopt);
}

TEST(AskedValue, AnAnswerOfThePartysOwnStandsAfterTheWait) {
  AskedValue<Place> place(std::chrono::milliseconds(2000));
  place.ask({2000, 900}, 1000);
  place.shown({1824, 900});  // kept on screen
  EXPECT_EQ(place.standing(3000), (Place{2000, 900}));
  EXPECT_EQ(place.standing(3001), std::nullopt);
}

TEST(AskedValue, ANewAskReplacesTheOldOne) {
  AskedValue<Place> place(std::chrono::milliseconds(2000));
  place.ask({10, 10}, 0);
  place.ask({20, 20}, 1500);
  place.shown({10, 10});
  EXPECT_EQ(place.standing(3000), (Place{20, 20}));
}

}  // namespace
}  // namespace ql
