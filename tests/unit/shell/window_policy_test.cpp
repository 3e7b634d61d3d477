#include "shell/window_policy.hpp"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(WindowPolicy, DecisionTable) {
  using E = WindowEvent;
  using A = PolicyAction;
  struct Case {
    const char* label;
    E event;
    bool quitting;
    std::uint64_t now, opened_at;
    A expected;
  };
  const Case cases[] = {
      {"main", E::close_requested, false, 0, 0, A::prevent_close_and_hide},
      {"main", E::close_requested, true, 0, 0, A::none},
      {"quick", E::close_requested, false, 0, 0, A::none},
      {"main", E::focus_gained, false, 0, 0, A::hide_quick},
      {"quick", E::focus_gained, false, 0, 0, A::none},
      {"main", E::focus_lost, false, 0, 0, A::none},
      {"quick", E::focus_lost, false, 0, 0, A::hide_window},
      {"float", E::focus_lost, false, 0, 0, A::none},
      {"inplace", E::focus_lost, false, 0, 0, A::none},
      // The quick menu keeps the focus it just got for 0..350 ms.
      {"float_menu", E::focus_lost, false, 10'000, 10'000, A::none},
      {"float_menu", E::focus_lost, false, 10'350, 10'000, A::none},
      {"float_menu", E::focus_lost, false, 10'351, 10'000, A::hide_window},
      // A clock set back since the opening: how long ago it opened is unknown, and the grace
      // time would last until the clock caught up (8 h for a clock put right from local time).
      {"float_menu", E::focus_lost, false, 9'999, 10'000, A::hide_window},
      {"float_menu", E::focus_lost, false, 10'000, 8 * 3'600'000 + 10'000, A::hide_window},
      {"float_menu", E::focus_gained, false, 99'999, 0, A::none},
      {"main", E::shown, false, 0, 0, A::none},
      {"quick", E::shown, false, 0, 0, A::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(static_cast<int>(c.event)) + " at " +
                 std::to_string(c.now));
    EXPECT_EQ(window_policy(c.label, c.event, c.quitting, c.now, c.opened_at), c.expected);
  }
}

}  // namespace
}  // namespace ql
