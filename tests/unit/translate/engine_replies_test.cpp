// Each engine against the loopback server: how every kind of reply becomes a translation or
// an error text, and which failures start a cool-down.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/utf8.hpp"
#include "engine_fixture.hpp"
#include "translate/deepl_engine.hpp"
#include "translate/free_engines.hpp"
#include "translate/openai_engine.hpp"
#include "translate/vendor_proxy.hpp"

namespace ql {
namespace {

using test::kDecodingText;
using test::MockReply;

// A success that leaves out the last field expects an empty detected language, so the default is
// checked as well. For a failure the field is not looked at.
struct ReplyCase {
  int status;
  std::string body;
  bool ok;
  std::string text;  // the translation, or the error text
  std::string detected = "";
};

class EngineReplies : public test::EngineTest {
 protected:
  using Run = std::function<EngineResult(const EngineContext&)>;

  // Serves each case's reply on `path`, runs the engine and checks its answer; `stamp`, when
  // given, must be set to now + period exactly when the case fails.
  void check(const std::string& path, const std::vector<ReplyCase>& cases, const Run& run,
             const std::string& label, std::atomic<std::uint64_t>* stamp = nullptr,
             std::uint64_t period = 0) {
    // Cases run in order against one server, each with its own queued reply, so a case that sent
    // two requests or none would disturb the count checked at the end.
    for (const ReplyCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
      // The clock stands still here, so a stamp left by a failing case would still lie ahead of it
      // in the next one, and a success would seem to have started a cool-down.
      google_stamp = youdao_stamp = 0;
      MockReply reply;
      reply.status = c.status;
      reply.body = c.body;
      server.enqueue(path, reply);
      EngineResult result = run(context());
      // A fatal failure leaves only this helper and ends its loop; the test that called it goes on
      // with its next statement.
      ASSERT_EQ(result.ok(), c.ok) << (result ? result->text : result.error().message);
      if (c.ok) {
        EXPECT_EQ(result->text, c.text);
        EXPECT_EQ(result->detected, c.detected);
        EXPECT_EQ(result->engine, label);
      } else {
        EXPECT_EQ(result.error().message, c.text);
      }
      if (stamp) {
        // Success has to leave the stamp at 0, and a failure has to set it to the fixed clock plus
        // the period. Engines without a cool-down pass no stamp and skip this.
        EXPECT_EQ(stamp->load(), c.ok ? 0 : clock_ms + period);
      }
    }
    // One request per case shows that no engine repeats a request after a failure, and that every
    // case got as far as the server.
    EXPECT_EQ(server.request_count(), cases.size());
  }
};

// The translation is the first string of each segment, joined without a separator. Segments that
// are not arrays or do not start with a string are skipped, so [5,"x"], "str", ["ok"] and [] give
// "ok". A blank line inside a segment's source puts one after its translation, as in "A\n\nB".
// White space is cut from the end only: "  hi  \n" becomes "  hi". The third element is the
// detected language when it is a string; 7 or nothing leaves it empty.
TEST_F(EngineReplies, Google) {
  const std::string shape = "免费接口响应格式异常";
  // The body is parsed before the status is judged: 429 with an HTML page is a decoding failure,
  // while 429 with valid JSON is the rate-limit text even though it holds a translation. With a
  // good status, [[]] has the right shape but no text, whereas [], {} and [5] have the wrong
  // shape. Each of these failures starts the cool-down, the unreadable bodies included.
  check(
      "/translate_a/single",
      {
          {200, R"([[["你好","hello",null],["世界","world"]],null,"en"])", true, "你好世界", "en"},
          {200, R"([[["A","x\n\ny"],["B","z"]],null,"en"])", true, "A\n\nB", "en"},
          {200, R"([[["  hi  \n",""],[" ","\n"]]])", true, "  hi"},
          {200, R"([[["a","b"]],null])", true, "a"},
          {200, R"([[[5,"x"],"str",["ok"],[]],null,7])", true, "ok"},
          {200, R"([[]])", false, "免费接口未返回译文"},
          {200, R"([[["  \n","hello"]],null,"en"])", false, "免费接口未返回译文"},
          {200, R"([])", false, shape},
          {200, R"({})", false, shape},
          {200, R"([5])", false, shape},
          {200, R"("text")", false, shape},
          {429, R"([[["a","b"]]])", false,
           "免费接口限流（429）：本机 IP 请求过于频繁，已尝试自动备用引擎"},
          {429, "<html>slow down</html>", false, kDecodingText},
          {503, "{}", false, "免费接口返回 503 Service Unavailable"},
          {456, "[]", false, "免费接口返回 456 <unknown status code>"},
          {200, "<!doctype html><p>sorry</p>", false, kDecodingText},
          {200, "", false, kDecodingText},
          {200, R"([[["truncated)", false, kDecodingText},
      },
      [](const EngineContext& ctx) { return translate_google_free(ctx, "hello", "zh-CN"); },
      "免费翻译", &google_stamp, GOOGLE_COOLDOWN_MS);
  // The helper clears both stamps before every case, so this speaks for the last one, a reply cut
  // off in the middle, which cools Google and leaves Youdao alone.
  EXPECT_EQ(youdao_stamp.load(), 0u);
}

// The error code passes when it is missing, the string "0" or the integer 0. The string "0 ", the
// number 0.0 and a null that is present are all refused, and this is decided before the
// translation is looked at. The text prints the code as JSON, then a blank, then msg if it is a
// string, so without a usable msg the text ends in a blank.
TEST_F(EngineReplies, Youdao) {
  // The status plays no part, as the 500 reply with a translation succeeds. Parts are joined with
  // line breaks and one that is not a string counts as empty, so ["A",5,"B"] becomes "A\n\nB". The
  // detected language is what stands before the "2" in "en2zh-CHS"; "auto" has no "2" and is taken
  // whole, and 7 gives nothing.
  check(
      "/trans",
      {
          {200, R"({"errorCode":"0","translation":["你好","世界"],"l":"en2zh-CHS"})", true,
           "你好\n世界", "en"},
          {200, R"({"errorCode":0,"translation":["a"],"l":"auto"})", true, "a", "auto"},
          {500, R"({"translation":["A",5,"B"],"l":7})", true, "A\n\nB"},
          {200, R"({"errorCode":"0 ","translation":["a"]})", false, "有道返回错误码 \"0 \" "},
          {200, R"({"errorCode":0.0,"translation":["a"]})", false, "有道返回错误码 0.0 "},
          {200, R"({"errorCode":50,"msg":"bad","translation":["a"]})", false,
           "有道返回错误码 50 bad"},
          {200, R"({"errorCode":null,"msg":3})", false, "有道返回错误码 null "},
          {200, R"({"errorCode":{"a":[true]}})", false, R"(有道返回错误码 {"a":[true]} )"},
          {200, R"({"errorCode":"0"})", false, "有道响应缺少译文"},
          {200, R"({"translation":"a"})", false, "有道响应缺少译文"},
          {200, R"(["a"])", false, "有道响应缺少译文"},
          {200, R"({"translation":[]})", false, "有道返回为空"},
          {200, R"({"translation":[""]})", false, "有道返回为空"},
          {200, R"({"translation":[" ","\u3000"]})", false, "有道返回为空"},
          {200, "<html></html>", false, kDecodingText},
      },
      [](const EngineContext& ctx) { return translate_youdao(ctx, "hello", "zh-CN"); }, "有道·极速",
      &youdao_stamp, YOUDAO_COOLDOWN_MS);
  EXPECT_EQ(google_stamp.load(), 0u);
}

TEST_F(EngineReplies, AResultOfACutTextSaysHowManyCharactersWereTranslated) {
  auto repeat = [](const std::string& piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string text;
    // Empty when the whole text was translated, otherwise the number of characters that were sent.
    std::optional<std::size_t> translated;
  };
  // The limit is counted in characters, not bytes or UTF-16 units: the emoji takes four bytes but
  // fills just the one place left in the second case. In the third the same emoji is one character
  // too many, so it is dropped and the result reports the limit.
  const Case cases[] = {
      {repeat("字", YOUDAO_MAX_CHARS), std::nullopt},
      {repeat("a", YOUDAO_MAX_CHARS - 1) + "😀", std::nullopt},  // counted in characters
      {repeat("a", YOUDAO_MAX_CHARS) + "😀", YOUDAO_MAX_CHARS},
      {repeat("字a", 10000), YOUDAO_MAX_CHARS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    // Both engines run for every case, so each needs a reply of its own in the queue.
    server.enqueue("/trans", MockReply::json(R"({"translation":["t"]})"));
    server.enqueue("/translate_a/single", MockReply::json(R"([[["t","s"]]])"));
    EngineResult youdao = translate_youdao(context(), c.text, "en");
    ASSERT_TRUE(youdao.ok());
    EXPECT_EQ(youdao->translatedChars, c.translated);
    // Google is given the whole text, however long.
    EngineResult google = translate_google_free(context(), c.text, "en");
    ASSERT_TRUE(google.ok());
    EXPECT_EQ(google->translatedChars, std::nullopt);
  }
}

// The text is returned with its blanks, so " hi " stays as it is, yet a text made only of white
// space counts as no translation. An empty list is a wrong shape, while an empty text inside a
// list gets the error for a missing translation. As with Google, an HTML page with status 403 is a
// decoding failure because the body is parsed first.
TEST_F(EngineReplies, DeepL) {
  TSettings settings;
  settings.deeplKey = "key";
  const std::string shape = "DeepL 响应格式异常";
  check(
      "/v2/translate",
      {
          {200, R"({"translations":[{"text":" hi ","detected_source_language":"EN"}]})", true,
           " hi ", "EN"},
          {200, R"({"translations":[{"text":"hi"}]})", true, "hi"},
          {200, R"({"translations":[]})", false, shape},
          {200, R"({"translations":[{"text":""}]})", false, "DeepL 未返回译文"},
          {200, R"({"translations":[{"text":" \n"}]})", false, "DeepL 未返回译文"},
          {200, R"({"translations":[{"text":5}]})", false, shape},
          {200, R"({})", false, shape},
          {403, R"({"message":"Wrong key"})", false, "DeepL 返回 403 Forbidden（检查 Key）"},
          {456, R"({})", false, "DeepL 返回 456 <unknown status code>（检查 Key）"},
          {403, "<html>proxy page</html>", false, kDecodingText},
      },
      [&](const EngineContext& ctx) { return translate_deepl(ctx, "hi", "zh-CN", settings); },
      "DeepL");
  // DeepL is a key engine and starts no cool-down, which is why the helper got no stamp to check.
  // Again this sees the last case, a failing one.
  EXPECT_EQ(google_stamp.load() + youdao_stamp.load(), 0u);
}

// Unlike DeepL's, this translation is trimmed at both ends. A null content is a wrong shape, while
// an empty or blank string is a missing translation. The message at error.message is added after
// the status text; when error is a plain string there is nothing to add and the text ends in a
// blank.
TEST_F(EngineReplies, OpenAI) {
  TSettings settings;
  settings.openaiKey = "sk";
  const std::string shape = "OpenAI 响应格式异常";
  check(
      "/v1/chat/completions",
      {
          {200, R"({"choices":[{"message":{"content":"  译文 \n"}}]})", true, "译文"},
          {200, R"({"choices":[{"message":{"content":" \n\u3000"}}]})", false, "OpenAI 未返回译文"},
          {200, R"({"choices":[{"message":{"content":""}}]})", false, "OpenAI 未返回译文"},
          {200, R"({})", false, shape},
          {200, R"({"choices":[]})", false, shape},
          {200, R"({"choices":[{"message":{"content":null}}]})", false, shape},
          {401, R"({"error":{"message":"Incorrect API key"}})", false,
           "OpenAI 返回 401 Unauthorized Incorrect API key"},
          {500, R"({"error":"plain"})", false, "OpenAI 返回 500 Internal Server Error "},
          {502, "<html>Bad gateway</html>", false, kDecodingText},
      },
      [&](const EngineContext& ctx) { return translate_openai(ctx, "text", "zh-CN", settings); },
      "AI(gpt-4o-mini)");
}

// The reply may be an object or an array with the fields in a fixed order, where ok is first, text
// second, detected third and message fifth. The array may stop early, as [true,"t","en"] does, but
// it may not be empty or have a sixth element. The status is not consulted: ok alone separates a
// translation from a refusal.
TEST_F(EngineReplies, VendorProxy) {
  const std::string refused = "官方代理返回失败";
  // A missing text is a missing translation, but a null one is a decoding failure. The same goes
  // for ok, which must be present and a real boolean. A known field given twice is refused even
  // when both values agree, while an unknown one such as x may repeat. A refusal with an empty or
  // absent message falls back to the fixed text.
  check(
      "/api/translate",
      {
          {200, R"({"ok":true,"text":"t","detected":"en","engine":"x"})", true, "t", "en"},
          {200, R"({"ok":true,"text":"t","x":1,"x":2})", true, "t"},
          {200, R"({"ok":true})", false, "官方代理未返回译文"},
          {200, R"({"ok":true,"text":"  "})", false, "官方代理未返回译文"},
          {200, R"([true,"t","en"])", true, "t", "en"},
          {500, R"({"ok":false,"message":"额度不足"})", false, "额度不足"},
          {200, R"({"ok":false})", false, refused},
          {200, R"({"ok":false,"message":""})", false, refused},
          {200, R"([false,"","","","m"])", false, "m"},
          {200, R"({"text":"t"})", false, kDecodingText},
          {200, R"({"ok":true,"text":null})", false, kDecodingText},
          {200, R"({"ok":"yes"})", false, kDecodingText},
          {200, R"({"ok":true,"ok":true})", false, kDecodingText},
          {200, R"({"ok":true,"text":"a","text":"b"})", false, kDecodingText},
          {200, R"([])", false, kDecodingText},
          {200, R"([true,"","","","",""])", false, kDecodingText},
          {200, "<html></html>", false, kDecodingText},
      },
      [](const EngineContext& ctx) { return translate_vendor_proxy(ctx, "text", "zh-CN"); },
      "免费翻译");
}

// A reply is read in the charset it names, and a byte that is no character reads as U+FFFD:
// the translation is given, and no engine cools down.
TEST_F(EngineReplies, EveryEngineReadsTheCharsetItsReplyNamesAndRepairsStrayBytes) {
  TSettings settings;
  settings.deeplKey = "key";
  settings.openaiKey = "sk";
  // The two halves are joined around raw bytes, so one list of encoded translations can be sent
  // through every engine.
  struct Engine {
    const char* path;
    const char* before;  // the reply around its translation
    const char* after;
    Run run;
  };
  // A raw string ends at the first bracket followed by a quote, so the first half here is [[[" and
  // the second begins with the quote that closes the translation.
  const Engine engines[] = {
      {"/translate_a/single", R"([[[")", R"(","hello"]],null,"en"])",
       [](const EngineContext& ctx) { return translate_google_free(ctx, "hello", "zh-CN"); }},
      {"/trans", R"({"errorCode":"0","translation":[")", R"("]})",
       [](const EngineContext& ctx) { return translate_youdao(ctx, "hello", "zh-CN"); }},
      {"/v2/translate", R"({"translations":[{"text":")", R"("}]})",
       [&](const EngineContext& ctx) { return translate_deepl(ctx, "hello", "zh-CN", settings); }},
      {"/v1/chat/completions", R"({"choices":[{"message":{"content":")", R"("}}]})",
       [&](const EngineContext& ctx) { return translate_openai(ctx, "hello", "zh-CN", settings); }},
      {"/api/translate", R"({"ok":true,"text":")", R"("})",
       [](const EngineContext& ctx) { return translate_vendor_proxy(ctx, "hello", "zh-CN"); }},
  };
  struct Case {
    const char* content_type;
    std::string bytes;
    std::string text;
  };
  // In the UTF-8 case the last two bytes are the start of an unfinished character, and each of
  // them becomes its own U+FFFD. An unknown charset name is read as UTF-8, as is a reply that
  // names none. The "a\xFF" literal is split before the "b" because a hex escape would otherwise
  // take the "b" as another digit.
  const Case cases[] = {
      {"application/json; charset=GBK", "\xC4\xE3\xBA\xC3", "你好"},
      {"application/json;charset=\"iso-8859-1\"", "caf\xE9", "café"},
      {"text/javascript; charset=Shift_JIS", "\x82\xB1\x82\xF1", "こん"},
      {"application/json",
       "a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"application/json; charset=UTF-8", "\xE4\xBD\xA0\xE4\xBD", "你\uFFFD\uFFFD"},
      {"application/json; charset=gbk", "\xC4\xE3\xFF", "你\uFFFD"},
      {"application/json; charset=no-such-charset", "你好", "你好"},
  };
  for (const Engine& engine : engines) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(engine.path) + " " + c.content_type);
      google_stamp = youdao_stamp = 0;
      MockReply reply;
      reply.headers = {{"Content-Type", c.content_type}};
      // The JSON around the translation is plain ASCII, which has the same bytes in each charset
      // used here, so only the middle part depends on the charset.
      reply.body = engine.before + c.bytes + engine.after;
      server.enqueue(engine.path, reply);
      const EngineResult result = engine.run(context());
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->text, c.text);
      // The stamps were cleared for this case, so a sum of 0 means that neither free engine took
      // the repaired reply for a failure.
      EXPECT_EQ(google_stamp.load() + youdao_stamp.load(), 0u);
    }
  }
}

// A reply in UTF-16 with a surrogate that has no partner: that one unit reads as U+FFFD and
// the rest of the reply as written, so the translation arrives and Google does not cool down.
TEST_F(EngineReplies, AUtf16ReplyWithALoneSurrogateStillGivesItsTranslation) {
  // Writes each unit with its low byte first, as UTF-16LE asks. The letter 'A', 0x0041, becomes
  // the bytes 41 00.
  auto utf16le = [](std::u16string_view text) {  // every character here is one unit
    std::string bytes;
    for (char16_t unit : text)
      bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes;
  };
  // The stray unit is 0xD83D, written low byte first. It would need a low surrogate after it, but
  // an ordinary character follows, and that character must survive. The length is given so that
  // exactly two bytes are added.
  const std::string body = utf16le(u"[[[\"你") +
                           std::string("\x3D\xD8", 2) +  // a lone high surrogate
                           utf16le(u"好\",\"hello\"]],null,\"en\"]");
  MockReply reply;
  reply.headers = {{"Content-Type", "application/json; charset=UTF-16LE"}};
  reply.body = body;
  server.enqueue("/translate_a/single", reply);
  google_stamp = youdao_stamp = 0;
  const EngineResult result = translate_google_free(context(), "hello", "zh-CN");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->text, "你\uFFFD好");
  EXPECT_EQ(google_stamp.load(), 0u);
}

// A text of blanks has nothing to translate: an empty answer of it is still an answer.
TEST_F(EngineReplies, AnEmptyAnswerOfABlankTextIsAnAnswer) {
  TSettings settings;
  settings.deeplKey = "key";
  settings.openaiKey = "sk";
  // The ideographic space U+3000 is included because it has to count as white space along with the
  // blank and the line break.
  const std::string blank = " \n\u3000";
  struct Case {
    const char* path;
    const char* body;
    Run run;
  };
  // For ordinary text, replies without a translation like these are errors in the tests above.
  // Only the source text differs here, so the engines must look at it before they call an empty
  // answer a failure.
  const Case cases[] = {
      {"/translate_a/single", R"([[]])",
       [&](const EngineContext& ctx) { return translate_google_free(ctx, blank, "zh-CN"); }},
      {"/trans", R"({"translation":[""]})",
       [&](const EngineContext& ctx) { return translate_youdao(ctx, blank, "zh-CN"); }},
      {"/v2/translate", R"({"translations":[{"text":""}]})",
       [&](const EngineContext& ctx) { return translate_deepl(ctx, blank, "zh-CN", settings); }},
      {"/v1/chat/completions", R"({"choices":[{"message":{"content":" "}}]})",
       [&](const EngineContext& ctx) { return translate_openai(ctx, blank, "zh-CN", settings); }},
      {"/api/translate", R"({"ok":true})",
       [&](const EngineContext& ctx) { return translate_vendor_proxy(ctx, blank, "zh-CN"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.enqueue(c.path, MockReply::json(c.body));
    EngineResult result = c.run(context());
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The engines differ in whether they trim, so only the absence of visible text is required,
    // not one exact string.
    EXPECT_EQ(trim_white_space(result->text), "");
  }
  // Nothing clears the stamps inside this loop, so the sum covers all five engines and not just
  // the last.
  EXPECT_EQ(google_stamp.load() + youdao_stamp.load(), 0u);
}

// Arrays nested `depth` deep around nothing.
std::string nested(std::size_t depth) {
  // A depth of 2 gives [[]], and a depth of 0 gives an empty string, which is not valid JSON.
  return std::string(depth, '[') + std::string(depth, ']');
}

// Printing or copying a reply recurses once per level: a reply nested far deeper than any
// translation needs is a decoding failure for every engine, before any of it is built.
TEST_F(EngineReplies, EveryEngineRefusesADeeplyNestedReply) {
  TSettings settings;
  settings.deeplKey = "key";
  settings.openaiKey = "sk";
  const std::string deep = nested(100'000);
  struct Case {
    const char* path;
    std::string body;
    Run run;
  };
  // Where the deep value sits inside an object, it is in a field the engine reads, so it cannot be
  // passed over as unknown. The second Google case is 8 MiB of opening brackets that never close:
  // the refusal must not depend on finding the end of the nesting.
  const Case cases[] = {
      {"/translate_a/single", deep,
       [](const EngineContext& ctx) { return translate_google_free(ctx, "hello", "zh-CN"); }},
      {"/translate_a/single", std::string(8u << 20, '['),
       [](const EngineContext& ctx) { return translate_google_free(ctx, "hello", "zh-CN"); }},
      {"/trans", R"({"errorCode":)" + deep + "}",
       [](const EngineContext& ctx) { return translate_youdao(ctx, "hello", "zh-CN"); }},
      {"/v2/translate", R"({"translations":)" + deep + "}",
       [&](const EngineContext& ctx) { return translate_deepl(ctx, "hi", "zh-CN", settings); }},
      {"/v1/chat/completions", R"({"choices":)" + deep + "}",
       [&](const EngineContext& ctx) { return translate_openai(ctx, "hi", "zh-CN", settings); }},
      {"/api/translate", R"({"ok":false,"message":)" + deep + "}",
       [](const EngineContext& ctx) { return translate_vendor_proxy(ctx, "hi", "zh-CN"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Google appears twice and the clock stands still, so the stamp from its first failure would
    // still lie ahead of the clock in the second case.
    google_stamp = youdao_stamp = 0;
    server.enqueue(c.path, MockReply::json(c.body));
    EngineResult result = c.run(context());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, kDecodingText);
  }
  // The count shows that each failure came from a reply that was fetched, not from a call turned
  // away before sending.
  EXPECT_EQ(server.request_count(), std::size(cases));
}

TEST_F(EngineReplies, NestingUpToTheLimitIsRead) {
  // The error code holds the arrays; the object around them is the first level.
  const auto youdao = [&](std::size_t depth) {
    server.enqueue("/trans", MockReply::json(R"({"errorCode":)" + nested(depth) + "}"));
    // Both calls below end in an error, and an error from Youdao starts its cool-down, so the
    // stamp is cleared before each.
    youdao_stamp = 0;
    return translate_youdao(context(), "hello", "zh-CN");
  };
  // The object takes one level, so this many arrays bring the reply to the limit exactly.
  const std::size_t inner = kMaxRemoteJsonDepth - 1;
  // At the limit the reply is read, and the error text repeats the whole nested code. One array
  // more takes the reply one level over, and the same call becomes a decoding failure.
  EXPECT_EQ(youdao(inner).error().message, "有道返回错误码 " + nested(inner) + " ");
  EXPECT_EQ(youdao(inner + 1).error().message, kDecodingText);
  // Brackets inside strings are text, not nesting.
  server.enqueue("/trans", MockReply::json(R"({"translation":[")" + std::string(500, '[') +
                                           R"(\"{"],"errorCode":0})"));
  youdao_stamp = 0;
  // The string holds 500 opening brackets, then an escaped quote and a brace. Whatever counts the
  // levels must know that an escaped quote does not end the string, or it would take the brace
  // after it for nesting.
  auto text = translate_youdao(context(), "hello", "zh-CN");
  ASSERT_TRUE(text.ok()) << text.error().message;
  EXPECT_EQ(text->text, std::string(500, '[') + "\"{");
}

}  // namespace
}  // namespace ql
