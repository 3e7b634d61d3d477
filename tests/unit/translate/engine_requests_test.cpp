// What each engine puts on the wire, checked byte for byte in the server's request log.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "translate/deepl_engine.hpp"
#include "translate/free_engines.hpp"
#include "translate/openai_engine.hpp"
#include "translate/text_rules.hpp"
#include "translate/vendor_proxy.hpp"

namespace ql {
namespace {

using test::LoopbackServer;
using test::MockReply;

class EngineRequests : public test::EngineTest {};

// The query uses form encoding rather than plain percent encoding: a blank becomes "+", "*" stays
// as it is and "~" becomes %7E. Characters outside ASCII are written as their UTF-8 bytes, so 你 is
// %E4%BD%A0.
TEST_F(EngineRequests, GoogleSendsTheFormEncodedQueryInItsOrder) {
  server.enqueue("/translate_a/single", MockReply::json(R"([[["x","y"]]])"));
  ASSERT_TRUE(translate_google_free(context(), "Hello, world! 你好*~", "zh-TW").ok());
  // The log is read by at(), which throws when nothing was sent, so a missing request fails here
  // and not on an invalid element.
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target,
            "/translate_a/single?client=gtx&sl=auto&tl=zh-TW&dt=t&q=Hello%2C+world%21+%E4%BD%A0%E5%"
            "A5%BD*%7E");
  EXPECT_EQ(seen.body, "");
  EXPECT_FALSE(seen.has_header("Content-Type"));
  EXPECT_FALSE(seen.has_header("Authorization"));
}

TEST_F(EngineRequests, GoogleSendsTextsTooLongForAnAddressAsItsFormPost) {
  // The address contains the port of the loopback server, whose length can vary, so the longest
  // text that fits is worked out at run time.
  const std::string address =
      server.base_url() + "/translate_a/single?client=gtx&sl=auto&tl=zh-CN&dt=t";
  // "a" encodes as itself, so the GET address is the address, "&q=" and the text.
  const std::size_t fits = GOOGLE_MAX_GET_URL_BYTES - address.size() - 3;
  std::string pasted;
  for (int i = 0; i < 20000; ++i) pasted += i % 2 ? "字" : "a";
  struct Case {
    std::string text;
    bool posted;
  };
  // The first two cases stand on either side of the limit: an address of exactly the greatest
  // length is still a GET, and one more byte turns it into a POST.
  const Case cases[] = {
      {std::string(fits, 'a'), false},
      {std::string(fits + 1, 'a'), true},
      {pasted, true},  // about 60 KB once encoded
  };
  for (const Case& c : cases) {
    server.enqueue("/translate_a/single", MockReply::json(R"([[["x","y"]]])"));
    ASSERT_TRUE(translate_google_free(context(), c.text, "zh-CN").ok());
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The requests were sent one after another, so request i belongs to case i; the size check above
  // keeps the index valid.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string query = "q=" + form_encode(cases[i].text);
    if (cases[i].posted) {
      EXPECT_EQ(seen[i].method, "POST");
      // The POST keeps the other parameters in its address and moves only q to the body.
      EXPECT_EQ(server.base_url() + seen[i].target, address);
      EXPECT_EQ(seen[i].header("Content-Type"), "application/x-www-form-urlencoded");
      EXPECT_EQ(seen[i].body, query);
    } else {
      EXPECT_EQ(seen[i].method, "GET");
      EXPECT_EQ(server.base_url() + seen[i].target, address + "&" + query);
      // Confirms the sum behind the boundary case: the GET address really has the greatest allowed
      // length, so the limit itself is included.
      EXPECT_EQ((server.base_url() + seen[i].target).size(), GOOGLE_MAX_GET_URL_BYTES);
      EXPECT_EQ(seen[i].body, "");
    }
  }
  EXPECT_EQ(google_stamp.load(), 0u);
}

TEST_F(EngineRequests, YoudaoSendsAFormOfAtMost5000Characters) {
  std::string long_text;
  // The 5000 characters to be kept are followed by 1000 of another kind, so anything sent beyond
  // the limit can be recognised.
  for (int i = 0; i < 6000; ++i) long_text += i < 5000 ? "字" : "尾";
  // In the first text "&" and "=" must be encoded, or the server would read a further form field.
  // In the second, substr counts bytes and 字 takes three in UTF-8, so 5000 characters are the
  // first 15000 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"a b&c=d", "q=a+b%26c%3Dd&from=auto&to=zh-CHS"},
      {long_text, "q=" + form_encode(long_text.substr(0, 5000 * 3)) + "&from=auto&to=zh-CHS"},
  };
  for (const auto& [text, body] : cases) {
    server.enqueue("/trans", MockReply::json(R"({"translation":["ok"]})"));
    ASSERT_TRUE(translate_youdao(context(), text, "zh-CN").ok());
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].target, "/trans");
    EXPECT_EQ(seen[i].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[i].body, cases[i].second);
  }
  // This is the encoded form of 尾, the character that fills the tail.
  EXPECT_EQ(seen[1].body.find("%E5%B0%BE"), std::string::npos) << "no character past 5000";
}

TEST_F(EngineRequests, DeeplPicksItsHostByTheKeyAndSendsTheKeyAsStored) {
  // A second server plays the free host. With a single one, both choices would arrive at the same
  // place and could not be told apart.
  LoopbackServer free_host;
  const std::string ok = R"({"translations":[{"text":"t"}]})";
  struct Case {
    std::string key;
    bool free;
    std::string target;
    std::string target_lang;
  };
  // Only a key that ends in exactly ":fx" goes to the free host; a blank after it or capital
  // letters mean the pro host. The cases also cover the target codes: "en" becomes EN-US, while
  // "en-GB" and "zh-TW" lose their region.
  const Case cases[] = {
      {"abc:fx", true, "en", "EN-US"},
      {"abc:fx ", false, "en-GB", "EN"},  // a trailing blank: pro host, blank sent too
      {"abc:FX", false, "zh-TW", "ZH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    (c.free ? free_host : server).enqueue("/v2/translate", MockReply::json(ok));
    EngineContext ctx = context();
    // By default every host is the fixture's server, so the free one is redirected in this copy of
    // the context.
    ctx.hosts.deepl_free = free_host.base_url();
    TSettings settings;
    settings.deeplKey = c.key;
    ASSERT_TRUE(translate_deepl(ctx, "Hi \"there\"", c.target, settings).ok());
    auto seen = (c.free ? free_host : server).requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/v2/translate");
    // The raw head is searched, line ends included, so that the blank at the end of the second key
    // counts as part of the value.
    EXPECT_NE(seen.head.find("\r\nAuthorization: DeepL-Auth-Key " + c.key + "\r\n"),
              std::string::npos)
        << seen.head;
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.body, R"({"text":["Hi \"there\""],"target_lang":")" + c.target_lang + "\"}");
  }
  // One key of the three ends in ":fx", so a request to the wrong host would change both counts.
  EXPECT_EQ(free_host.request_count(), 1u);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(EngineRequests, DeeplKeyThatCouldInjectHeadersIsRefusedBeforeSending) {
  TSettings settings;
  // A line break inside a header value would end the header and start another, so the key is
  // turned down as a whole and not cut or cleaned.
  settings.deeplKey = "abc\r\nX-Injected: 1";
  auto result = translate_deepl(context(), "hi", "en", settings);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.find("abc"), std::string::npos) << "the key is never shown";
  TSettings openai;
  openai.openaiKey = "sk\n";
  // A single line break at the very end is enough for the refusal, and the OpenAI key follows the
  // same rule.
  EXPECT_FALSE(translate_openai(context(), "hi", "en", openai).ok());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(EngineRequests, OpenaiSendsModelTemperatureAndTheTwoMessages) {
  server.enqueue("/v1/chat/completions",
                 MockReply::json(R"({"choices":[{"message":{"content":"ok"}}]})"));
  TSettings settings;
  settings.openaiKey = " sk-1 ";
  settings.profile = "academic";
  settings.openaiModel = "deepseek-chat";
  // "API" matches "api" and "cat" matches inside "concatenate", since terms are found as
  // substrings without regard to case. The entry with an empty source and the one with an empty
  // translation add no line, while the repeated "API" gives its line twice.
  settings.glossary = {{"API", "接口"}, {"cat", "猫"}, {"", "x"}, {"dog", ""}, {"API", "接口"}};
  auto result = translate_openai(context(), "Use the api key to concatenate.", "ja", settings);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->engine, "AI(deepseek-chat)");
  EXPECT_EQ(result->detected, "");

  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  // There are two blanks after "Bearer": one separates it from the key, the other is the first
  // character of the key, which is sent without trimming.
  EXPECT_NE(seen.head.find("\r\nAuthorization: Bearer  sk-1 \r\n"), std::string::npos);
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  json body = json::parse(seen.body);
  // The glossary is added to the scene prompt under its own heading, one line for each hit, in the
  // order of the glossary.
  const std::string prompt = std::string(scene_profile("academic").prompt) +
                             "\n\nStrict Terminology Rules (Glossary):\n"
                             "- \"API\" MUST be translated strictly as \"接口\"\n"
                             "- \"cat\" MUST be translated strictly as \"猫\"\n"
                             "- \"API\" MUST be translated strictly as \"接口\"\n";
  json expected = {
      {"model", "deepseek-chat"},
      {"temperature", 0.1},
      {"messages",
       {{{"role", "system"}, {"content", prompt}},
        {{"role", "user"}, {"content", "Translate into ja:\n\nUse the api key to concatenate."}}}},
  };
  EXPECT_EQ(body, expected);
}

TEST_F(EngineRequests, OpenaiBaseIsUsedAsGivenAndNeedsAScheme) {
  const std::string ok = R"({"choices":[{"message":{"content":"ok"}}]})";
  // A base that ends in a slash is joined to the path unchanged, which gives the double slash.
  // Each form has its own reply, so a tidied address would not find the one meant for it.
  server.enqueue("/v1//chat/completions", MockReply::json(ok));
  server.enqueue("/v1/chat/completions", MockReply::json(ok));
  TSettings settings;
  settings.openaiKey = "k";
  settings.openaiBase = server.base_url() + "/v1/";
  ASSERT_TRUE(translate_openai(context(), "t", "zh-CN", settings).ok());
  settings.openaiBase = "";  // the default base
  ASSERT_TRUE(translate_openai(context(), "t", "zh-CN", settings).ok());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1//chat/completions");
  EXPECT_EQ(seen[1].target, "/v1/chat/completions");
  EXPECT_EQ(json::parse(seen[1].body)["model"], "gpt-4o-mini");

  // The address is right apart from the missing scheme, so the refusal can only be about that. No
  // scheme is assumed for the user.
  settings.openaiBase = "127.0.0.1:" + std::to_string(server.port()) + "/v1";
  auto refused = translate_openai(context(), "t", "zh-CN", settings);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("invalid request address"), std::string::npos)
      << refused.error().message;
  EXPECT_EQ(server.request_count(), 2u) << "nothing left the machine";
}

TEST_F(EngineRequests, VendorProxySendsTextAndTargetWithoutAuthorization) {
  server.enqueue("/api/translate", MockReply::json(R"({"ok":true,"text":"t"})"));
  // This is longer than the 5000 characters Youdao is given, which shows that its limit does not
  // apply to the proxy.
  std::string text(7000, 'x');  // the proxy gets the whole text
  ASSERT_TRUE(translate_vendor_proxy(context(), text, "zh-CN").ok());
  auto seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/api/translate");
  // The body is compared as a string, so the order of the two fields and the absence of blanks are
  // fixed too.
  EXPECT_EQ(seen.body, R"({"text":")" + text + R"(","tl":"zh-CN"})");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_FALSE(seen.has_header("Authorization"));
}

TEST(ScenePrompts, EachProfileHasItsPromptAndTemperature) {
  struct Case {
    std::string profile;
    std::size_t prompt_bytes;
    double temperature;
  };
  // An unknown name, an empty one and one with another capital letter all get the general profile.
  // The byte counts stand in for the full prompts, so a change to a prompt's length has to be
  // repeated here.
  const Case cases[] = {{"academic", 306, 0.1}, {"developer", 285, 0.1}, {"ecommerce", 293, 0.2},
                        {"general", 172, 0.2},  {"", 172, 0.2},          {"Academic", 172, 0.2}};
  for (const Case& c : cases) {
    const SceneProfile& profile = scene_profile(c.profile);
    EXPECT_EQ(profile.prompt.size(), c.prompt_bytes) << c.profile;
    EXPECT_EQ(profile.temperature, c.temperature) << c.profile;
    // Without glossary hits the system prompt is the scene prompt alone, and the terminology
    // heading is left out.
    EXPECT_EQ(system_prompt(profile, {}), profile.prompt) << "no hits, no heading";
  }
  EXPECT_TRUE(scene_profile("general").prompt.starts_with("You are a professional translator."));
}

// The text is already in lower case, so the hits on "API" and "ΣΟΦΙΑ" show that the source is
// lowered before the search, Greek letters included. A source of one blank is a valid term and
// matches any blank in the text; only the empty source is dropped.
TEST(GlossaryHits, MatchLowerCasedSubstringsInGlossaryOrder) {
  const std::vector<TGlossaryItem> glossary = {{"API", "接口"}, {"cat", "猫"}, {" ", "blank"},
                                               {"", "x"},       {"Dog", ""},   {"ΣΟΦΙΑ", "智慧"},
                                               {"API", "接口"}, {"none", "无"}};
  auto hits = glossary_hits(glossary, "an api key; concatenate σοφια");
  std::vector<std::string> sources;
  for (const auto& hit : hits) sources.push_back(hit.src);
  // The sources come back as the glossary spells them, and a term listed twice is returned twice.
  EXPECT_EQ(sources, (std::vector<std::string>{"API", "cat", " ", "ΣΟΦΙΑ", "API"}));
}

}  // namespace
}  // namespace ql
