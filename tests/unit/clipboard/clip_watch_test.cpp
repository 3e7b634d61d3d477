/*
 * Checks the decision ClipWatch takes for each clipboard text: send nothing, or send it by one of
 * three routes. The inputs are the text, the time it was seen and a context that supplies the
 * mode, the panel's state and the program's own last text. ClipWatch remembers the previous
 * change, so a verdict depends on the copies before it, and the table therefore holds sequences
 * rather than single calls. The remaining tests cover repair of invalid UTF-8, how characters are
 * counted, and the event names.
 */
#include "clipboard/clip_watch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "clipboard/clip_text.hpp"

namespace ql {
namespace {

using R = ClipRoute;

// Answers from plain fields, so a test sets the situation directly. With own empty, written_by_us
// is false for every text and nothing is suppressed. Its defaults give the double_c mode with the
// panel out of play.
struct FakeContext final : ClipContext {
  std::optional<std::string> own;  // nullopt: a poisoned lock
  bool watch = false;
  std::string mode = "double_c";
  bool float_target = false;
  bool written_by_us(const std::string& text) override { return own && *own == text; }
  bool float_clip_watch() override { return watch; }
  std::string clip_mode() override { return mode; }
  bool float_is_target() override { return float_target; }
};

// One observed change and the route it must lead to. The time is in milliseconds and unsigned, so
// a clock set back, such as 4000 after 5000, has no negative difference to show for it.
struct Copy {
  std::uint64_t at;
  std::string text;
  R expected;
};

// A row is filled by position, so one that sets float_target must also spell out start and watch
// before it. Fields added in the middle would shift the values of the longer rows.
struct Case {
  const char* name;
  std::string mode;
  std::vector<Copy> copies;
  // The text the watcher is constructed with. It serves as the previous text for the first copy,
  // but has no time of its own, so a first copy equal to it is no double copy.
  std::string start = "";
  bool watch = false;
  bool float_target = false;
  // By default a readable text that differs from what the other rows copy, so own-text suppression
  // stays out of their way.
  std::optional<std::string> own = std::string("written by us earlier");
};

// Counts pieces, not bytes: 3000 times "中" gives 9000 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// These two must stay above kCases, which copies them. Objects in one file are initialised in the
// order of their definitions, so below it they would still be empty when the table is built.
const std::string k5000 = repeat("a", 5000);
const std::string k5001 = repeat("a", 5001);

// Each copy's time is when the watcher observes it; the first copies start well after 0.
const std::vector<Case> kCases = {
    {"double copy 300 ms apart sends once, a third copy again",
     "double_c",
     {{1000, "abc", R::none},
      {1300, "abc", R::clipboard_changed},
      {1600, "abc", R::clipboard_changed}}},
    {"same text 1 s later sends nothing in any mode (double_c)",
     "double_c",
     {{1000, "abc", R::none}, {2000, "abc", R::none}}},
    {"same text 1 s later sends nothing in any mode (always)",
     "always",
     {{1000, "abc", R::clipboard_changed}, {2000, "abc", R::none}}},
    {"a new text 1 s after another: always only (always)",
     "always",
     {{1000, "abd", R::clipboard_changed}, {2000, "abc", R::clipboard_changed}}},
    {"a new text 1 s after another: always only (double_c)",
     "double_c",
     {{1000, "abd", R::none}, {2000, "abc", R::none}}},
    {"off never triggers",
     "off",
     {{1000, "abc", R::none}, {1300, "abc", R::none}, {1600, "new", R::none}}},
    {"an unknown mode never triggers",
     "sometimes",
     {{1000, "abc", R::none}, {1300, "abc", R::none}}},
    {"bounds: 60 and 680 ms are double copies",
     "double_c",
     {{1000, "abc", R::none},
      {1060, "abc", R::clipboard_changed},
      {1740, "abc", R::clipboard_changed}}},
    {"bounds: 681 ms is too late", "double_c", {{1000, "abc", R::none}, {1681, "abc", R::none}}},
    {"below 55 ms the same text is the same copy: memory kept, so 300 ms later is double",
     "double_c",
     {{1000, "abc", R::none}, {1054, "abc", R::none}, {1300, "abc", R::clipboard_changed}}},
    {"55..59 ms is no double copy but moves the memory on",
     "double_c",
     {{1000, "abc", R::none}, {1057, "abc", R::none}, {1357, "abc", R::clipboard_changed}}},
    // A clock set back since the previous copy: how long ago it was is unknown, so the copy
    // is neither the same copy nor a double copy, and the memory moves on to the new time.
    {"a clock set back: no same copy, no double copy, the memory moves on",
     "double_c",
     {{5000, "abc", R::none}, {4000, "abc", R::none}, {4300, "abc", R::clipboard_changed}}},
    {"a clock put right from 8 h ahead: a double copy right after it is seen",
     "double_c",
     {{28'801'000, "abc", R::none}, {1000, "abc", R::none}, {1300, "abc", R::clipboard_changed}}},
    {"the first change equal to the start text fires nothing",
     "always",
     {{1000, "at start", R::none}},
     "at start"},
    {"the first change is never a double copy",
     "double_c",
     {{300, "at start", R::none}},
     "at start"},
    {"the start text is a reference: a new text fires in always",
     "always",
     {{1000, "fresh", R::clipboard_changed}},
     "at start"},
    {"what we wrote is ignored every time, yet counts as the previous change",
     "always",
     {{1000, "written by us earlier", R::none},
      {1300, "written by us earlier", R::none},
      {9000, "written by us earlier", R::none},
      {9300, "other", R::clipboard_changed}}},
    {"a poisoned lock suppresses nothing",
     "always",
     {{1000, "written by us earlier", R::clipboard_changed}},
     "",
     false,
     false,
     std::nullopt},
    {"untrimmed comparison: a trailing space is a new text",
     "double_c",
     {{1000, "abc", R::none}, {1300, "abc ", R::none}}},
    {"untrimmed comparison: a trailing space is a new text (always)",
     "always",
     {{1000, "abc", R::clipboard_changed}, {1300, "abc ", R::clipboard_changed}}},
    {"a lone link is ignored, also its double copy",
     "always",
     {{1000, "https://example.org/a", R::none}, {1300, "https://example.org/a", R::none}}},
    {"case does not hide a link", "always", {{1000, "HTTP://EXAMPLE.ORG", R::none}}},
    {"ftp and mailto",
     "always",
     {{1000, "ftp://host/x", R::none}, {2000, "mailto:a@b.c", R::none}}},
    {"a link after a word passes",
     "always",
     {{1000, "see https://example.org", R::clipboard_changed}}},
    {"a link with white space around still is one token",
     "always",
     {{1000, "  https://example.org\n", R::none}}},
    {"drive paths are ignored",
     "always",
     {{1000, "C:\\Temp", R::none}, {2000, "d:/data", R::none}}},
    {"a path with a space and a bare C: pass",
     "always",
     {{1000, "C:\\Program Files", R::clipboard_changed}, {2000, "C:", R::clipboard_changed}}},
    {"a no-break space makes two tokens",
     "always",
     {{1000, "see\u00a0https://example.org", R::clipboard_changed}}},
    {"empty and blank texts are dropped but remembered",
     "double_c",
     {{1000, "  \n", R::none}, {1300, "  \n", R::none}}},
    {"5000 characters pass, 5001 do not",
     "always",
     {{1000, k5000, R::clipboard_changed}, {2000, k5001, R::none}}},
    {"white space at the ends does not count toward 5000",
     "always",
     {{1000, "  " + k5000 + "\n", R::clipboard_changed}}},
    {"3000 Chinese characters (9000 bytes) pass",
     "always",
     {{1000, repeat("中", 3000), R::clipboard_changed}}},
    {"floating panel as target takes clip-mode triggers",
     "double_c",
     {{1000, "abc", R::none}, {1300, "abc", R::float_translate_text}},
     "",
     false,
     true},
    {"panel auto-translate sends every new text, mode ignored",
     "off",
     {{1000, "abc", R::float_clipboard_changed},
      {1300, "abc", R::float_clipboard_changed},
      {3000, "abc", R::none}},
     "",
     true,
     true},
    {"panel auto-translate with the panel hidden: the mode decides, main gets it",
     "double_c",
     {{1000, "abc", R::none}, {1300, "abc", R::clipboard_changed}},
     "",
     true,
     false},
};

// Gaps are measured from the remembered change. In double_c the same text fires at gaps of 60 to
// 680 ms: after 1000, a copy at 1060 fires, and one at 1740 fires again, being 680 after 1060,
// while 1681 straight after 1000 is 681 and does not. A gap of 54 leaves the memory at 1000; one
// of 57 fires nothing either but moves it to 1057. In always, a new text fires at any gap, and a
// repeat 1 s later does not.
TEST(ClipWatch, TableOfCopies) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeContext context;
    context.mode = c.mode;
    context.watch = c.watch;
    context.float_target = c.float_target;
    context.own = c.own;
    // One watcher takes the whole row in order, since the memory it carries from copy to copy is
    // what is being tested.
    ClipWatch watch(c.start);
    for (std::size_t i = 0; i < c.copies.size(); ++i) {
      const Copy& copy = c.copies[i];
      SCOPED_TRACE("copy " + std::to_string(i + 1));
      const ClipDecision decision = watch.on_text_change(copy.text, copy.at, context);
      EXPECT_EQ(decision.route, copy.expected);
      // The text of a decision that sends nothing is left unchecked, so callers should look at the
      // route first.
      if (decision.route != R::none) {
        EXPECT_EQ(decision.text, copy.text);  // untrimmed
      }
    }
  }
}

TEST(ClipWatch, ANonTextChangeBetweenTwoCopiesLeavesTheMemory) {
  // The watcher drops a change it cannot read as text before it reaches ClipWatch, so an
  // image copied in between is no change at all here.
  FakeContext context;
  ClipWatch watch("");
  EXPECT_EQ(watch.on_text_change("abc", 1000, context).route, R::none);
  // The gap is 400 ms, inside the double-copy range.
  EXPECT_EQ(watch.on_text_change("abc", 1400, context).route, R::clipboard_changed);
}

TEST(ClipWatch, InvalidUtf8IsRepairedBeforeItIsComparedOrSent) {
  FakeContext context;
  context.mode = "always";
  context.own = "caf\xEF\xBF\xBD";  // what we wrote, as valid UTF-8
  ClipWatch watch("");
  // The raw text ends in a lone E9, while own holds the repaired form. They match only if the
  // repair comes before the comparison, and a miss would send the program's own text back to it.
  EXPECT_EQ(watch.on_text_change("caf\xE9", 1000, context).route, R::none);
  // FF cannot occur in UTF-8, so this single byte becomes one U+FFFD. A hex escape takes in every
  // hex digit that follows, so the letter after it matters: "v" ends the escape, where an "e"
  // would have joined it.
  const ClipDecision decision = watch.on_text_change("na\xFFve text", 2000, context);
  EXPECT_EQ(decision.route, R::clipboard_changed);
  EXPECT_EQ(decision.text, "na\xEF\xBF\xBDve text");
}

// Repair turns each FF into a character of three bytes, so 5000 of them are 15000 bytes and still
// within the limit. The space at the end is trimmed and does not count.
TEST(ClipWatch, InvalidBytesCountAsOneScalarEach) {
  EXPECT_TRUE(passes_watch_filters(repeat("\xFF", 5000) + " "));
  FakeContext context;
  context.mode = "always";
  ClipWatch watch("");
  // 4999 and 2 characters with a space between them make 5002. That space is inside the text, so
  // trimming does not remove it, and the length alone is the reason for the refusal.
  EXPECT_EQ(watch.on_text_change(repeat("\xFF", 4999) + " \xFF\xFF", 1000, context).route, R::none);
}

// Pins the exact spelling. The capture tests expect the same "float-translate-text" event, so a
// changed name has to be changed there too.
TEST(ClipWatch, EventNames) {
  EXPECT_STREQ(clip_event_name(R::float_clipboard_changed), "float-clipboard-changed");
  EXPECT_STREQ(clip_event_name(R::float_translate_text), "float-translate-text");
  EXPECT_STREQ(clip_event_name(R::clipboard_changed), "clipboard-changed");
}

}  // namespace
}  // namespace ql
