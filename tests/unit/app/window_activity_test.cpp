/*
 * Feeds WindowActivity short histories of window events and asks whether one window was shown
 * after another was last active. A table covers the orderings, and a separate test drops a
 * window's history between notes. No times are passed in, so the order of the note calls is what
 * decides the answer.
 */
#include "app/window_activity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ql {
namespace {

struct Case {
  const char* name;
  std::vector<std::pair<std::string, WindowEvent>> events;
  bool quick_shown_since_main_active;
};

TEST(WindowActivity, AShowCountsOnlyWhenLaterThanTheOtherWindowsLastActivity) {
  using E = WindowEvent;
  // For main, both being shown and gaining the focus count as activity, while losing the focus
  // does not.
  const std::vector<Case> cases = {
      {"nothing noted", {}, false},
      {"quick never shown", {{"main", E::focus_gained}}, false},
      {"quick focused but never shown", {{"quick", E::focus_gained}}, false},
      {"main never active", {{"quick", E::shown}}, true},
      {"shown after main's focus", {{"main", E::focus_gained}, {"quick", E::shown}}, true},
      {"main focused after the show", {{"quick", E::shown}, {"main", E::focus_gained}}, false},
      {"main shown after the show", {{"quick", E::shown}, {"main", E::shown}}, false},
      {"quick's own focus is no show",
       {{"main", E::focus_gained},
        {"quick", E::shown},
        {"main", E::focus_gained},
        {"quick", E::focus_gained}},
       false},
      {"losing the focus is no activity",
       {{"main", E::focus_gained}, {"quick", E::shown}, {"main", E::focus_lost}},
       true},
  };
  for (const Case& c : cases) {
    // A new object for each row, so one history cannot leak into the next.
    WindowActivity activity;
    for (const auto& [label, event] : c.events) activity.note(label, event);
    EXPECT_EQ(activity.shown_since_active("quick", "main"), c.quick_shown_since_main_active)
        << c.name;
  }
}

TEST(WindowActivity, AForgottenWindowStartsAfresh) {
  WindowActivity activity;
  activity.note("main", WindowEvent::focus_gained);
  activity.note("quick", WindowEvent::shown);
  activity.forget("quick");
  // The show was later than main's focus, so the answer would be true had quick not been
  // forgotten.
  EXPECT_FALSE(activity.shown_since_active("quick", "main"));
  activity.note("quick", WindowEvent::shown);
  activity.forget("main");
  EXPECT_TRUE(activity.shown_since_active("quick", "main"));
}

}  // namespace
}  // namespace ql
