// Every window's label and build values, from the one catalogue.
#include "app/window_catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/config.hpp"

namespace ql {
namespace {

TEST(WindowCatalogue, LabelsAreDistinctAndTheConfiguredWindowIsTheMainOne) {
  // A set drops repeats, so equal sizes mean that no label occurs twice.
  const std::set<std::string> labels(window_labels().begin(), window_labels().end());
  EXPECT_EQ(labels.size(), window_labels().size());
  // Converting to std::string makes this a comparison of characters, not of pointers.
  EXPECT_EQ(std::string(window_labels().front()), kMainWindow);
  EXPECT_EQ(app_config().main_window.label, kMainWindow);
  EXPECT_EQ(app_config().main_window.title, main_window_spec().title);
}

// Rows are matched to specs by index, so the order of creation is part of what is checked, and
// swapping two windows fails here.
TEST(WindowCatalogue, PrecreatedWindowsAreHiddenPopupsInTheirOrder) {
  const auto specs = precreated_window_specs();
  // Has to stop the test on a mismatch: the loop runs over specs but indexes the three rows of
  // expected, so a fourth spec would read past the array.
  ASSERT_EQ(specs.size(), 3u);
  struct Expected {
    const char* label;
    const char* page;
    const char* title;
    int width, height, min_width, min_height;
    bool resizable, transparent;
  };
  const Expected expected[] = {
      {kFloatMenuWindow, "menu.html", "Quorlin 快捷菜单", 252, 280, 220, 240, false, true},
      {kQuickWindow, "index.html", "速查翻译", 500, 380, 360, 240, true, false},
      {kInplaceWindow, "inplace.html", "原位翻译", 380, 240, 300, 180, true, true},
  };
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const WindowSpec& spec = specs[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.label);
    EXPECT_EQ(spec.label, e.label);
    EXPECT_EQ(spec.page, e.page);
    EXPECT_EQ(spec.title, e.title);
    // Compared as pairs, so that a failure prints width and height together.
    EXPECT_EQ(std::make_pair(spec.width, spec.height), std::make_pair(e.width, e.height));
    EXPECT_EQ(std::make_pair(spec.min_width, spec.min_height),
              std::make_pair(e.min_width, e.min_height));
    EXPECT_EQ(spec.resizable, e.resizable);
    EXPECT_EQ(spec.transparent, e.transparent);
    EXPECT_FALSE(spec.visible);
    EXPECT_FALSE(spec.decorations);
    EXPECT_TRUE(spec.always_on_top && spec.skip_taskbar);
  }
  // The same window is hidden when created ahead; the argument true asks for one that is visible
  // from the start.
  EXPECT_TRUE(quick_window_spec(true).visible);
}

}  // namespace
}  // namespace ql
