// Reading TSettings and its glossary in both accepted forms, and the refusal reasons.
#include "translate/records.hpp"

#include <gtest/gtest.h>

namespace ql {
namespace {

// One JSON text and the exact message its reading must give.
struct ReadCase {
  const char* input;
  const char* error;  // nullptr: accepted
};

// Feeds each text through read_tsettings and compares the whole message, so a change in wording
// fails here as much as a change in what is accepted.
TEST(TSettingsReader, AcceptsBothFormsAndRefusesWithTheReadersReasons) {
  // Objects may omit members and glossary items may carry unknown ones, but arrays have a fixed
  // maximum: nine elements for the settings, two for a glossary item. Elements are read before the
  // length is judged, so the ten-element array starting with 1 is refused for its integer, while
  // the one made of valid elements is refused for length 10.
  const ReadCase cases[] = {
      {R"({})", nullptr},
      {R"([])", nullptr},
      {R"(["google"])", nullptr},
      {R"({"syncBase": "https://x", "engine": "deepl"})", nullptr},
      {R"({"glossary": []})", nullptr},
      {R"({"glossary": [["a"], [], {"src": "s", "extra": 1}, {}]})", nullptr},
      {R"(["", "", "", "", "", "", "", "", []])", nullptr},
      {R"({"deeplKey": null})", "invalid type: null, expected a string"},
      {R"({"engine": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"profile": true})", "invalid type: boolean `true`, expected a string"},
      {R"({"targetLang": 1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"openaiBase": []})", "invalid type: sequence, expected a string"},
      {R"({"openaiModel": {}})", "invalid type: map, expected a string"},
      {R"([5])", "invalid type: integer `5`, expected a string"},
      {R"(null)", "invalid type: null, expected struct TSettings"},
      {R"("google")", "invalid type: string \"google\", expected struct TSettings"},
      {R"(false)", "invalid type: boolean `false`, expected struct TSettings"},
      {R"(7)", "invalid type: integer `7`, expected struct TSettings"},
      {R"(["", "", "", "", "", "", "", "", [], ""])",
       "invalid length 10, expected fewer elements in array"},
      {R"([1, "", "", "", "", "", "", "", [], ""])",
       "invalid type: integer `1`, expected a string"},
      {R"({"glossary": {}})", "invalid type: map, expected a sequence"},
      {R"({"glossary": null})", "invalid type: null, expected a sequence"},
      {R"(["", "", "", "", "", "", "", "", "x"])",
       "invalid type: string \"x\", expected a sequence"},
      {R"({"glossary": ["x"]})", "invalid type: string \"x\", expected struct TGlossaryItem"},
      {R"({"glossary": [null]})", "invalid type: null, expected struct TGlossaryItem"},
      {R"({"glossary": [["a", "b", "c"]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"glossary": [["a", 2]]})", "invalid type: integer `2`, expected a string"},
      {R"({"glossary": [{"src": "a", "dst": null}]})", "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto settings = read_tsettings(json::parse(c.input));
    if (c.error) {
      // This has to be an ASSERT: the next line reads error(), which only a failed result has.
      ASSERT_FALSE(settings.ok()) << c.input;
      EXPECT_EQ(settings.error().message, c.error) << c.input;
    } else {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // touched on an accepted result.
      EXPECT_TRUE(settings.ok()) << c.input << ": " << settings.error().message;
    }
  }
}

// The eight strings all differ, so two members swapped in either form would be caught.
TEST(TSettingsReader, FillsEveryMemberByNameOrPosition) {
  auto by_name = read_tsettings(json::parse(R"({
      "engine": "openai", "sourceLang": "auto", "targetLang": "ja", "deeplKey": "d",
      "openaiKey": "k", "openaiBase": "b", "openaiModel": "m", "profile": "developer",
      "glossary": [{"src": "API", "dst": "接口"}, ["cat"], []]})"));
  ASSERT_TRUE(by_name.ok());
  // The positions follow the order of the names above, from engine to glossary. Moving a member in
  // the reader changes the meaning of every array already written in this form.
  auto by_position = read_tsettings(json::parse(
      R"(["openai", "auto", "ja", "d", "k", "b", "m", "developer",
          [{"src": "API", "dst": "接口"}, ["cat"], []]])"));
  ASSERT_TRUE(by_position.ok());
  for (const TSettings* s : {&by_name.value(), &by_position.value()}) {
    EXPECT_EQ(s->engine, "openai");
    EXPECT_EQ(s->sourceLang, "auto");
    EXPECT_EQ(s->targetLang, "ja");
    EXPECT_EQ(s->deeplKey, "d");
    EXPECT_EQ(s->openaiKey, "k");
    EXPECT_EQ(s->openaiBase, "b");
    EXPECT_EQ(s->openaiModel, "m");
    EXPECT_EQ(s->profile, "developer");
    // Short and empty glossary items are kept, not dropped: [\"cat\"] becomes an entry with an
    // empty dst and [] one with both sides empty, so the size is 3. Skipping such entries is left
    // to the code that looks for hits.
    ASSERT_EQ(s->glossary.size(), 3u);
    EXPECT_EQ(s->glossary[0].src, "API");
    EXPECT_EQ(s->glossary[0].dst, "接口");
    EXPECT_EQ(s->glossary[1].src, "cat");
    EXPECT_EQ(s->glossary[1].dst, "");
    EXPECT_EQ(s->glossary[2].src, "");
  }
  // Two of the nine positions are given. Those left out are no error and stay empty, the glossary
  // included.
  auto partial = read_tsettings(json::parse(R"(["google", "auto"])"));
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->engine, "google");
  EXPECT_EQ(partial->targetLang, "");
  EXPECT_TRUE(partial->glossary.empty());
}

// The comparison is on the dumped text, so the order of members counts. A JSON object that sorts
// its keys would put detected first and fail. With no translated length given, the translatedChars
// member is left out altogether.
TEST(TranslateResultJson, KeepsItsThreeMembersInDeclaredOrder) {
  EXPECT_EQ(to_json(TranslateResult{"你好", "", "免费翻译"}).dump(),
            R"({"text":"你好","detected":"","engine":"免费翻译"})");
}

// The fourth value, 5000, adds translatedChars after the other three, whose order and text stay as
// they were.
TEST(TranslateResultJson, NamesTheTranslatedLengthOfACutTextLast) {
  EXPECT_EQ(to_json(TranslateResult{"你好", "en", "有道·极速", 5000}).dump(),
            R"({"text":"你好","detected":"en","engine":"有道·极速","translatedChars":5000})");
}

}  // namespace
}  // namespace ql
