/*
 * Checks how shortcut text is read into four modifier flags and one key, and how it is written
 * back. An accepted text must give the expected value and its canonical text, and that text must
 * read back as the same value, so a stored shortcut survives the round trip. A refused text must
 * give an exact message that quotes the shortcut as typed.
 */
#include "core/shortcut.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ql {
namespace {

// The flags come in the order alt, ctrl, shift, super, while canonical text puts ctrl before alt:
// keys("d", true, true) is written "ctrl+alt+d".
Shortcut keys(std::string key, bool alt = false, bool ctrl = false, bool shift = false,
              bool super = false) {
  Shortcut s;
  s.alt = alt;
  s.ctrl = ctrl;
  s.shift = shift;
  s.super = super;
  s.key = std::move(key);
  return s;
}

// Canonical text is lower case, has no spaces, uses ctrl for control and puts the modifiers in one
// fixed order, so "shift+alt+ctrl+super+7" becomes "ctrl+alt+shift+super+7".
struct Accepted {
  const char* text;
  Shortcut expected;
  const char* canonical;
};

TEST(ParseShortcut, AcceptsModifiersAndOneKeyInAnyCaseAndSpacing) {
  const std::vector<Accepted> cases = {
      {"alt+q", keys("q", true), "alt+q"},
      {"Alt+Q", keys("q", true), "alt+q"},
      {"ALT + q", keys("q", true), "alt+q"},
      {"\talt+\tq ", keys("q", true), "alt+q"},
      {"ctrl+alt+d", keys("d", true, true), "ctrl+alt+d"},
      {"alt+ctrl+d", keys("d", true, true), "ctrl+alt+d"},
      {"Control+Shift+F12", keys("f12", false, true, true), "ctrl+shift+f12"},
      {"super+space", keys("space", false, false, false, true), "super+space"},
      {"shift+alt+ctrl+super+7", keys("7", true, true, true, true), "ctrl+alt+shift+super+7"},
      {"q", keys("q"), "q"},
      {"F1", keys("f1"), "f1"},
      {"alt+PageDown", keys("pagedown", true), "alt+pagedown"},
      {"alt+f24", keys("f24", true), "alt+f24"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed.value(), c.expected);
    EXPECT_EQ(shortcut_text(parsed.value()), c.canonical);
    // The canonical text reads back as the same shortcut.
    const auto again = parse_shortcut(shortcut_text(parsed.value()));
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again.value(), parsed.value());
  }
}

struct Refused {
  const char* text;
  const char* error;
};

TEST(ParseShortcut, RefusesWhatIsNotOneKeyWithKnownModifiersNamingTheFault) {
  // An unknown modifier is reported before a missing key, so "q+alt" fails on q. Both spellings of
  // ctrl count as one modifier, which makes "ctrl+control+q" a repeat. The faulty modifier is
  // named in lower case, as in "alt+Alt+q". Function keys run from f1 to f24 without a leading
  // zero.
  const std::vector<Refused> cases = {
      {"", "empty shortcut"},
      {"   ", "empty shortcut"},
      {"alt+", "no key in shortcut `alt+`"},
      {"alt+ ", "no key in shortcut `alt+ `"},
      {"ctrl+alt", "no key in shortcut `ctrl+alt`"},
      {"alt", "no key in shortcut `alt`"},
      {"+q", "empty modifier in shortcut `+q`"},
      {"alt++q", "empty modifier in shortcut `alt++q`"},
      {"hyper+q", "unknown modifier `hyper` in shortcut `hyper+q`"},
      {"q+alt", "unknown modifier `q` in shortcut `q+alt`"},
      {"alt+q+w", "unknown modifier `q` in shortcut `alt+q+w`"},
      {"alt+Alt+q", "repeated modifier `alt` in shortcut `alt+Alt+q`"},
      {"ctrl+control+q", "repeated modifier `control` in shortcut `ctrl+control+q`"},
      {"alt+qq", "unknown key `qq` in shortcut `alt+qq`"},
      {"alt+page up", "unknown key `page up` in shortcut `alt+page up`"},
      {"alt+f0", "unknown key `f0` in shortcut `alt+f0`"},
      {"alt+f25", "unknown key `f25` in shortcut `alt+f25`"},
      {"alt+f01", "unknown key `f01` in shortcut `alt+f01`"},
      {"alt+é", "unknown key `é` in shortcut `alt+é`"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_shortcut(c.text);
    // The streamed text is evaluated only if the check fails, that is when a value exists, and
    // then shows what the text was read as.
    ASSERT_FALSE(parsed.ok()) << shortcut_text(parsed.value());
    EXPECT_EQ(parsed.error().message, c.error);
  }
}

TEST(ParseShortcut, TheFourHotKeysAreDistinctAltShortcuts) {
  std::vector<Shortcut> parsed;
  for (const char* text : {"alt+q", "alt+f", "alt+x", "alt+d"}) {
    const auto s = parse_shortcut(text);
    ASSERT_TRUE(s.ok()) << text;
    EXPECT_EQ(shortcut_text(s.value()), text);
    parsed.push_back(s.value());
  }
  // Starting j after i compares each pair once, six comparisons for four shortcuts.
  for (std::size_t i = 0; i < parsed.size(); ++i)
    for (std::size_t j = i + 1; j < parsed.size(); ++j) EXPECT_NE(parsed[i], parsed[j]);
}

}  // namespace
}  // namespace ql
