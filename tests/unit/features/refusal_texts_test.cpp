// The texts a page sees for unknown names and bad arguments, exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>
#include <string>

#include "feature_fixture.hpp"

namespace ql::test {
namespace {

// One call that a reader must refuse, with the parts from which expected_text builds the whole
// refusal. The args are kept as text and parsed in the test, so a row shows just what a page would
// send.
struct TextCase {
  const char* what;
  const char* command;
  const char* args;    // JSON text
  const char* key;     // the argument the refusal names
  const char* reason;  // the type text; nullptr for a missing key
};

// GoogleTest finds this by the argument's type and uses it to print the parameter. Without it a
// failing case would be shown as the raw bytes of its pointers.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.command << " " << c.args;
}

// With a null reason the text is built from the key: copy_text without its text gives "invalid
// args `text` for command `copy_text`: command copy_text missing required key text". Any other
// reason is appended as it stands.
std::string expected_text(const TextCase& c) {
  const std::string command = c.command, key = c.key;
  const std::string reason =
      c.reason ? c.reason : "command " + command + " missing required key " + key;
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

// Each row's first text also becomes its test name, so it must stay unique once its spaces and
// punctuation have turned into underscores. Arguments that are no object count as having no
// members, which is why the array ["t"] is refused with a missing key and not with a wrong type.
// For the rows with several bad arguments, what matters is the order in which the command declares
// them: {"size":"x","mode":1} names mode although size is written first.
const TextCase kRejections[] = {
    // Missing required arguments, loop and task classes alike.
    {"missing string", "copy_text", "{}", "text", nullptr},
    {"missing bool", "set_clipboard_watch", "{}", "on", nullptr},
    {"missing url of a task", "cloud_fetch", "{}", "url", nullptr},
    {"missing record", "shot_region", "{}", "rect", nullptr},
    {"enable for enabled", "set_autostart", R"({"enable":true})", "enabled", nullptr},
    {"args not an object", "copy_text", R"(["t"])", "text", nullptr},

    // Each wrong kind against a string argument.
    {"null for string", "copy_text", R"({"text":null})", "text",
     "invalid type: null, expected a string"},
    {"true for string", "copy_text", R"({"text":true})", "text",
     "invalid type: boolean `true`, expected a string"},
    {"integer for string", "copy_text", R"({"text":5})", "text",
     "invalid type: integer `5`, expected a string"},
    {"negative integer for string", "open_url", R"({"url":-7})", "url",
     "invalid type: integer `-7`, expected a string"},
    {"float for string", "copy_text", R"({"text":1.5})", "text",
     "invalid type: floating point `1.5`, expected a string"},
    {"sequence for string", "copy_image", R"({"bytesB64":[1,2]})", "bytesB64",
     "invalid type: sequence, expected a string"},
    {"map for string", "set_clip_mode", R"({"mode":{"a":1}})", "mode",
     "invalid type: map, expected a string"},
    {"wrong optional string", "check_app_update", R"({"base":false})", "base",
     "invalid type: boolean `false`, expected a string"},

    // Each wrong kind against a bool argument.
    {"null for bool", "set_float_clip_watch", R"({"on":null})", "on",
     "invalid type: null, expected a boolean"},
    {"integer for bool", "set_clipboard_watch", R"({"on":1})", "on",
     "invalid type: integer `1`, expected a boolean"},
    {"float for bool", "set_autostart", R"({"enabled":0.25})", "enabled",
     "invalid type: floating point `0.25`, expected a boolean"},
    {"string for bool", "set_clipboard_watch", R"({"on":"true"})", "on",
     "invalid type: string \"true\", expected a boolean"},
    {"sequence for bool", "set_autostart", R"({"enabled":[]})", "enabled",
     "invalid type: sequence, expected a boolean"},
    {"map for bool", "set_autostart", R"({"enabled":{}})", "enabled",
     "invalid type: map, expected a boolean"},

    // Each wrong kind against a number argument (null is absent there: see below).
    {"size as string", "set_float_mode", R"({"mode":"ball","size":"big"})", "size",
     "invalid type: string \"big\", expected f64"},
    {"bool for number", "set_float_mode", R"({"mode":"ball","size":true})", "size",
     "invalid type: boolean `true`, expected f64"},
    {"sequence for number", "set_float_mode", R"({"mode":"ball","size":[1]})", "size",
     "invalid type: sequence, expected f64"},
    {"map for number", "set_float_mode", R"({"mode":"ball","size":{"w":1}})", "size",
     "invalid type: map, expected f64"},

    // Records read by their own rules.
    {"integer for record", "shot_region", R"({"rect":5})", "rect",
     "invalid type: integer `5`, expected struct ShotRect"},
    {"null for record", "shot_region", R"({"rect":null})", "rect",
     "invalid type: null, expected struct ShotRect"},

    // The first bad argument in declared order is the one named.
    {"two bad, first named", "set_float_mode", R"({"size":"x","mode":1})", "mode",
     "invalid type: integer `1`, expected a string"},
    {"missing first, bad second", "set_float_mode", R"({"size":"x"})", "mode", nullptr},
    {"second of four bad", "cloud_fetch", R"({"url":"u","method":2,"token":3,"body":null})",
     "method", "invalid type: integer `2`, expected a string"},
    {"third of four bad", "cloud_fetch", R"({"url":"u","method":null,"token":[]})", "token",
     "invalid type: sequence, expected a string"},
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test beside the one FeatureCommands already has. Each row runs on a fresh App and a
// fresh home folder.
class RefusalTexts : public FeatureCommands, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RefusalTexts, RejectsWithTheExactText) {
  const TextCase& c = GetParam();
  SentCall sent = call(c.command, json::parse(c.args));
  // A bad argument does not make the command unknown: dispatch accepts the name, and the refusal
  // comes as an ordinary answer.
  ASSERT_TRUE(sent.known);
  // This has to stop the test, since front() on an empty list is undefined.
  ASSERT_EQ(sent.answers->size(), 1u);
  EXPECT_FALSE(sent.answers->front().ok);
  EXPECT_EQ(sent.answers->front().payload, expected_text(c));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusalTexts, ::testing::ValuesIn(kRejections),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in a test name:
                           // "two bad, first named" becomes two_bad__first_named.
                           std::string name = info.param.what;
                           for (char& ch : name) {
                             // isalnum is undefined for negative values, which a plain char may
                             // hold, hence the cast.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Arguments that pass the reader reach the body, which answers with its own result.
struct ReachesBody {
  const char* what;
  const char* command;
  const char* args;
  // The body's answer (JSON text when ok).
  const char* answer;
  // Rows leave this out when the body succeeds; a row whose body itself refuses sets it to false.
  bool ok = true;
};

// "null" is the JSON text of a success that carries no value. The two rows marked false show a
// refusal in the body's own words, without the "invalid args" opening a reader would give, so they
// too prove that the reader let the call through. A record may also come as an array, read by
// position: [1,2,3,4,1,"inplace"] fills the members of the rect in their declared order.
const ReachesBody kAccepted[] = {
    {"size null is absent", "set_float_mode", R"({"mode":"ball","size":null})", "null"},
    {"size absent", "set_float_mode", R"({"mode":"ball"})", "null"},
    {"integer size accepted", "set_float_mode", R"({"mode":"ball","size":48})", "null"},
    {"extra member ignored", "copy_text", R"({"text":"a","extra":[1,2,3]})", "null"},
    {"both optionals null", "open_in_main", R"({"text":null,"image":null})", "null"},
    {"both optionals missing", "open_in_main", "{}", "null"},
    // The proxy's first check refuses the address "u", without traffic.
    {"body may be any value", "cloud_fetch", R"({"url":"u","body":[{"a":null}]})",
     "云端请求地址无效", false},
    {"record as array", "shot_region", R"({"rect":[1,2,3,4,1,"inplace"]})", "null"},
    {"no-argument command ignores a non-object", "shot_start", R"("x")", "未找到显示器", false},
};

void PrintTo(const ReachesBody& c, std::ostream* os) {
  *os << c.command << " " << c.args;
}

// A suite has one parameter type, so these rows need a fixture class apart from RefusalTexts.
class DispatchAccepts : public FeatureCommands,
                        public ::testing::WithParamInterface<ReachesBody> {};

// The exact payload tells the body's answer from a reader's refusal; checking ok alone could not
// do so for the rows that fail.
TEST_P(DispatchAccepts, RunsTheBody) {
  const ReachesBody& c = GetParam();
  SentCall sent = call(c.command, json::parse(c.args));
  ASSERT_TRUE(sent.known);
  ASSERT_EQ(sent.answers->size(), 1u);
  EXPECT_EQ(sent.answers->front().ok, c.ok);
  EXPECT_EQ(sent.answers->front().payload, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Table, DispatchAccepts, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) {
                           // The same rule for names as in the table above holds here, so these
                           // texts must differ from one another as well.
                           std::string name = info.param.what;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(FeatureCommands, UnknownNamesAreLeftToTheHost) {
  // Names match byte for byte: another letter case, a space at either end or a mere prefix is a
  // different name. The last one is given with its length, 17 letters plus a NUL and an x, because
  // a comparison that stopped at the NUL would take it for get_inplace_state.
  for (const std::string& name :
       {std::string("nope"), std::string("Copy_Text"), std::string("COPY_TEXT"),
        std::string("copy_text "), std::string(" copy_text"), std::string("copy"), std::string(),
        std::string("get_inplace_state\0x", 19)}) {
    // call() does not wait for a name dispatch turned down, so the empty list below is checked
    // after one round of pumping.
    SentCall sent = call(name, json::object());
    EXPECT_FALSE(sent.known) << name;
    EXPECT_TRUE(sent.answers->empty()) << name;
  }
  EXPECT_EQ(unknown_command_text("Copy_Text"), "Command Copy_Text not found");
  // An empty name leaves both spaces around it in place.
  EXPECT_EQ(unknown_command_text(""), "Command  not found");
}

// Arguments far beyond what any command needs are refused by their reader, before anything
// is built from them: the body never runs.
TEST_F(FeatureCommands, OversizedArgumentsAreRefusedBeforeTheirBodyRuns) {
  // The limits in bytes: 1 MiB for a text, 8 MiB for a free value or a list, 96 MiB for an image.
  constexpr std::size_t kText = 1u << 20, kValue = 8u << 20, kImage = 96u << 20;
  const std::string over_text(kText + 1, 'x');
  // The sum comes to 16777296 bytes: 16 MiB from the first products and 80 from the small terms.
  // It is part of the expected text, so a change to the record's shape or to a member's limit has
  // to be followed here.
  const json settings_bound =
      "struct TSettings of at most " +
      std::to_string(1 + 8 * kText + kValue + 6 + 10 + 10 + 8 + 9 + 10 + 11 + 7 + 8) + " bytes";
  struct Case {
    const char* what;
    std::string command;
    json args;
    std::string key, reason;
  };
  // The usual reason for a value that is too long: its measured size first, then the limit.
  const auto longer = [](std::size_t bytes, std::size_t most) {
    return "invalid length " + std::to_string(bytes) + ", expected at most " +
           std::to_string(most) + " bytes";
  };
  // A size counts one for each list or record, plus the bytes of its texts and member names. The
  // glossary is two nested lists, 8388608 bytes of s and one d, so 1 + 1 + 8388608 + 1 = 8388611.
  // The record with syncBase is 1 + 8 + 17825792 = 17825801, over the bound of the whole record.
  // The profile row stays well within that bound and is refused by the limit of its member
  // instead.
  const Case cases[] = {
      {"a text", "copy_text", {{"text", over_text}}, "text", longer(kText + 1, kText)},
      {"a text to translate",
       "net_translate",
       {{"text", over_text}, {"settings", json::object()}},
       "text",
       longer(kText + 1, kText)},
      {"a text for the main window",
       "open_in_main",
       {{"text", over_text}},
       "text",
       longer(kText + 1, kText)},
      {"a member of a record within the record's size",
       "net_translate",
       {{"text", "t"}, {"settings", {{"profile", over_text}}}},
       "settings",
       longer(kText + 1, kText)},
      {"a record beyond its shape's size",
       "net_translate",
       {{"text", "t"}, {"settings", {{"syncBase", std::string(17u << 20, 'x')}}}},
       "settings",
       "invalid length " + std::to_string(1 + 8 + (17u << 20)) + ", expected " +
           settings_bound.get<std::string>()},
      {"a list in a record",
       "net_translate",
       {{"text", "t"},
        {"settings", {{"glossary", json::array({json::array({std::string(kValue, 's'), "d"})})}}}},
       "settings",
       longer(1 + 1 + kValue + 1, kValue)},
      {"a free value",
       "cloud_fetch",
       {{"url", "https://api.example.com/x"}, {"body", std::string(kValue + 1, 'b')}},
       "body",
       longer(kValue + 1, kValue)},
      {"a shot's mode",
       "shot_region",
       {{"rect", {1, 2, 3, 4, 1, over_text}}},
       "rect",
       longer(kText + 1, kText)},
      {"an image",
       "copy_image",
       {{"bytesB64", std::string(kImage + 1, 'A')}},
       "bytesB64",
       longer(kImage + 1, kImage)},
  };
  // All rows share one App, so a body that ran for any of them would leave its trace for the
  // checks after the loop.
  for (const Case& c : cases) {
    SentCall sent = call(c.command, c.args);
    ASSERT_TRUE(sent.known) << c.what;
    ASSERT_EQ(sent.answers->size(), 1u) << c.what;
    EXPECT_FALSE(sent.answers->front().ok) << c.what;
    EXPECT_EQ(sent.answers->front().payload,
              "invalid args `" + c.key + "` for command `" + c.command + "`: " + c.reason)
        << c.what;
  }
  // copy_text, copy_image and open_in_main would show their work in the fake clipboard or the fake
  // windows. Both being untouched proves that the refusal came before the body and not from within
  // it.
  EXPECT_FALSE(desktop_.clipboard_fake.text.has_value());
  EXPECT_FALSE(desktop_.clipboard_fake.image.has_value());
  EXPECT_TRUE(windows_.sent.empty());

  // At the bound itself, the body runs.
  SentCall copied = call("copy_text", {{"text", std::string(kText, 'x')}});
  // The limit is inclusive: 1048576 bytes pass where 1048577 were refused. This call has to follow
  // the clipboard checks above, which a copy that runs could upset.
  ASSERT_EQ(copied.answers->size(), 1u);
  EXPECT_TRUE(copied.answers->front().ok) << copied.answers->front().payload;
}

// A refusal that names a value it was given quotes only its beginning.
TEST_F(FeatureCommands, RefusalsQuoteOnlyTheBeginningOfAValue) {
  // As long as the longest excerpt, so the first b, at position 65, is already cut. The mark
  // stands inside the closing quote.
  const std::string a64(64, 'a');
  SentCall sent = call("set_clipboard_watch", {{"on", a64 + std::string(1000, 'b')}});
  ASSERT_EQ(sent.answers->size(), 1u);
  EXPECT_EQ(sent.answers->front().payload,
            "invalid args `on` for command `set_clipboard_watch`: invalid type: string \"" + a64 +
                "…\", expected a boolean");
  // The text for an unknown name is cut by the same measure: 68 letters shrink to 64 and the mark.
  EXPECT_EQ(unknown_command_text(a64 + "more"), "Command " + a64 + "… not found");
}

// The pages' 29 commands, and the overlay's own: the frozen picture it shows.
TEST(CommandNames, ThirtyDistinctCommandsAndTheOverlaysBackdrop) {
  // Filling a set drops repeated names, so equal counts for the list and the set mean that no
  // command was added twice.
  const std::set<std::string_view> names(command_names().begin(), command_names().end());
  // The thirty names in the loop and shot_backdrop make 31. With the count fixed and each of them
  // found, no further name can be in the table, so a new command must be entered in the loop and
  // in both counts.
  EXPECT_EQ(command_names().size(), 31u);
  EXPECT_EQ(names.size(), 31u);
  EXPECT_TRUE(names.count("shot_backdrop"));
  for (const char* name :
       {"net_translate",       "cloud_fetch",         "check_app_update",    "ocr_image",
        "shot_region",         "shot_start",          "shot_cancel",         "hide_inplace",
        "get_inplace_state",   "open_in_main",        "copy_text",           "copy_image",
        "read_clipboard",      "set_clipboard_watch", "set_clip_mode",       "set_float_clip_watch",
        "capture_text",        "hide_quick",          "toggle_quick_cmd",    "open_float",
        "close_float",         "set_float_mode",      "get_float_dock_info", "show_float_menu",
        "float_menu_action",   "set_autostart",       "get_autostart",       "open_url",
        "storage_takes_write", "storage_on_disk"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
}

}  // namespace
}  // namespace ql::test
