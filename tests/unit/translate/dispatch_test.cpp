// The engine choice, the backup chain and the cool-downs as one decision table, with the
// clock under the test's control and every request counted.
#include "translate/dispatch.hpp"

#include <gtest/gtest.h>

#include <map>

#include "engine_fixture.hpp"
#include "translate/free_engines.hpp"

namespace ql {
namespace {

using test::MockReply;

// Engines by letter: Y Youdao, G Google, P vendor proxy, D DeepL, O OpenAI.
const std::map<std::string, char> kEngineOfPath = {{"/trans", 'Y'},
                                                   {"/translate_a/single", 'G'},
                                                   {"/api/translate", 'P'},
                                                   {"/v2/translate", 'D'},
                                                   {"/v1/chat/completions", 'O'}};

// Each body carries a text that names its engine, so the translation alone shows who answered. The
// detected languages differ too: "en" from Y, "de" from G, "fr" from P, while D and O report none.
// The letter O has no case of its own and falls to the default branch.
MockReply success_of(char engine) {
  switch (engine) {
    case 'Y':
      return MockReply::json(R"({"translation":["Y-text"],"l":"en2zh-CHS"})");
    case 'G':
      return MockReply::json(R"([[["G-text","src"]],null,"de"])");
    case 'P':
      return MockReply::json(R"({"ok":true,"text":"P-text","detected":"fr"})");
    case 'D':
      return MockReply::json(R"({"translations":[{"text":"D-text"}]})");
    default:
      return MockReply::json(R"({"choices":[{"message":{"content":"O-text"}}]})");
  }
}

// The ways of failing differ on purpose: Y puts an error code in its body, while the others also
// carry an error status. The expected texts eY to eO below repeat these statuses and messages, so
// a change to a body here needs the matching change there.
MockReply failure_of(char engine) {
  switch (engine) {
    case 'Y':
      return MockReply::json(R"({"errorCode":"50","msg":"limit"})");
    case 'G':
      return MockReply::json("{}", 503);
    case 'P':
      return MockReply::json(R"({"ok":false,"message":"proxy down"})", 500);
    case 'D':
      return MockReply::json("{}", 403);
    default:
      return MockReply::json(R"({"error":{"message":"nope"}})", 401);
  }
}

// A reply that reads as a success but holds no translated text.
MockReply empty_answer_of(char engine) {
  // Every body here has the shape its engine accepts, so what makes the engine fail is the blank
  // or absent text and not the parsing. For G there is simply no segment to read.
  switch (engine) {
    case 'Y':
      return MockReply::json(R"({"translation":[" "]})");
    case 'G':
      return MockReply::json(R"([[]])");
    case 'P':
      return MockReply::json(R"({"ok":true,"text":""})");
    case 'D':
      return MockReply::json(R"({"translations":[{"text":""}]})");
    default:
      return MockReply::json(R"({"choices":[{"message":{"content":"\n"}}]})");
  }
}

// The error code is printed as JSON, so the string "50" keeps its quotes, and the msg of the reply
// follows after a blank.
const std::string eY = "有道返回错误码 \"50\" limit";
const std::string eG = "免费接口返回 503 Service Unavailable";
const std::string eP = "proxy down";
// The body of this failure is an empty object, so the text is built from the status alone.
const std::string eD = "DeepL 返回 403 Forbidden（检查 Key）";
const std::string eO = "OpenAI 返回 401 Unauthorized nope";
const std::string coolY = kYoudaoCoolingText;
const std::string coolG = kGoogleCoolingText;
const std::string SUF = kBackupSuffix;
const std::string SEP = kBackupSeparator;

// These three marks share the type of real offsets, so a row cannot ask for a stamp exactly 1, 2
// or 3 ms in the past. The row about success uses -5 and -7 for that reason.
constexpr std::int64_t kUnset = -1;   // a stamp of 0
constexpr std::int64_t kFreshG = -2;  // set by a failure: now + 600000
constexpr std::int64_t kFreshY = -3;  // set by a failure: now + 120000

// The rows are filled by position, so the order of the fields matters: stamps before, requests,
// outcome, text, label, stamps after. A row that leaves out the last two expects both stamps to be
// 0 at the end.
struct Row {
  std::string why;
  TSettings settings;
  // For example "GY" makes Google and Youdao fail, "g" makes Google answer without text, and an
  // empty string lets all five succeed.
  std::string failing;  // engine letters whose service fails (lower case: answers without text)
  std::int64_t google_before = kUnset, youdao_before = kUnset;  // offsets from now
  std::string requests;                                         // engine letters, in order
  bool ok;
  std::string text;  // translation or error text
  std::string label = "";
  std::int64_t google_after = kUnset, youdao_after = kUnset;
};

// Sets only what the dispatch rows vary; everything else keeps the default of TSettings, including
// the model name that shows up in the OpenAI label.
TSettings engine(std::string name, std::string deepl_key = "", std::string openai_key = "") {
  TSettings s;
  s.engine = std::move(name);
  s.deeplKey = std::move(deepl_key);
  s.openaiKey = std::move(openai_key);
  return s;
}

class Dispatch : public test::EngineTest {
 protected:
  // Turns an offset of a row into an absolute stamp. With the clock at 1'700'000'000'000, offset 1
  // gives 1'700'000'000'001, and kFreshG with a period of 600000 gives 1'700'000'600'000. A
  // negative offset is converted to unsigned and wraps in the sum, which still yields the earlier
  // time.
  std::uint64_t stamp_value(std::int64_t offset, std::uint64_t period_if_fresh) const {
    if (offset == kUnset) return 0;
    if (offset == kFreshG || offset == kFreshY) return clock_ms + period_if_fresh;
    return clock_ms + offset;
  }
};

TEST_F(Dispatch, DecisionTable) {
  // The first engine is followed by the backups Youdao, proxy and Google in that order. An engine
  // that has just failed is met again while cooling and refused without a request: when everything
  // fails from Google, the requests are G, Y, P, yet the error holds four texts, the last being
  // Google's refusal. An engine is refused while the clock is before its stamp and open once they
  // are equal, hence the paired rows with offsets 1 and 0. DeepL and OpenAI have no backups, so
  // their failure is the final answer.
  const Row rows[] = {
      {"deepl without a key", engine("deepl", " \t\u3000"), "", kUnset, kUnset, "", false,
       "未配置 DeepL API Key"},
      {"deepl answers alone", engine("deepl", "k"), "", kUnset, kUnset, "D", true, "D-text",
       "DeepL"},
      {"deepl failure is the answer", engine("deepl", "k"), "D", kUnset, kUnset, "D", false, eD},
      {"openai without a key", engine("openai", "", "\u3000 "), "", kUnset, kUnset, "", false,
       "未配置 AI API Key，请登录会员使用官方 AI 或在设置中填写自备 Key"},
      {"openai answers alone", engine("openai", "", "k"), "", kUnset, kUnset, "O", true, "O-text",
       "AI(gpt-4o-mini)"},
      {"openai failure is the answer", engine("openai", "", "k"), "O", kUnset, kUnset, "O", false,
       eO},
      {"google first", engine("google"), "", kUnset, kUnset, "G", true, "G-text", "免费翻译"},
      {"google fails, youdao backs up", engine("google"), "G", kUnset, kUnset, "GY", true, "Y-text",
       "有道·极速" + SUF, kFreshG},
      {"google and youdao fail, proxy backs up", engine("google"), "GY", kUnset, kUnset, "GYP",
       true, "P-text", "免费翻译" + SUF, kFreshG, kFreshY},
      {"google answers without text, youdao backs up", engine("google"), "g", kUnset, kUnset, "GY",
       true, "Y-text", "有道·极速" + SUF, kFreshG},
      {"default, youdao answers blank, proxy backs up", engine(""), "y", kUnset, kUnset, "YP", true,
       "P-text", "免费翻译" + SUF, kUnset, kFreshY},
      {"a key engine without text is the answer", engine("openai", "", "k"), "o", kUnset, kUnset,
       "O", false, "OpenAI 未返回译文"},
      {"google, everything fails", engine("google"), "GYP", kUnset, kUnset, "GYP", false,
       eG + SEP + eY + "；" + eP + "；" + coolG, "", kFreshG, kFreshY},
      {"default first", engine(""), "", kUnset, kUnset, "Y", true, "Y-text", "有道·极速"},
      {"default, youdao fails, proxy backs up", engine(""), "Y", kUnset, kUnset, "YP", true,
       "P-text", "免费翻译" + SUF, kUnset, kFreshY},
      {"default, youdao and proxy fail, google backs up", engine(""), "YP", kUnset, kUnset, "YPG",
       true, "G-text", "免费翻译" + SUF, kUnset, kFreshY},
      {"default, everything fails", engine(""), "YPG", kUnset, kUnset, "YPG", false,
       eY + SEP + coolY + "；" + eP + "；" + eG, "", kFreshG, kFreshY},
      {"an unknown engine is the default", engine("youdao"), "", kUnset, kUnset, "Y", true,
       "Y-text", "有道·极速"},
      {"engine names are compared byte for byte", engine("Google"), "", kUnset, kUnset, "Y", true,
       "Y-text", "有道·极速"},
      {"key engines are compared byte for byte", engine("DeepL", "k"), "", kUnset, kUnset, "Y",
       true, "Y-text", "有道·极速"},
      {"google cooling: refused without a request", engine("google"), "", 1, kUnset, "Y", true,
       "Y-text", "有道·极速" + SUF, 1},
      {"google open at exactly its stamp", engine("google"), "", 0, kUnset, "G", true, "G-text",
       "免费翻译", 0},
      {"youdao cooling: refused twice, proxy answers", engine(""), "", kUnset, 1, "P", true,
       "P-text", "免费翻译" + SUF, kUnset, 1},
      {"youdao open at exactly its stamp", engine(""), "", kUnset, 0, "Y", true, "Y-text",
       "有道·极速", kUnset, 0},
      {"a refusal while cooling does not extend it", engine(""), "PG", kUnset, 50, "PG", false,
       coolY + SEP + coolY + "；" + eP + "；" + eG, "", kFreshG, 50},
      {"success moves no stamp", engine("google"), "", -5, -7, "G", true, "G-text", "免费翻译", -5,
       -7},
      {"both cooling: only the proxy is asked", engine("google"), "P", 9, 9, "P", false,
       coolG + SEP + coolY + "；" + eP + "；" + coolG, "", 9, 9},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // All rows share one fixture, so the log, the replies and both stamps are set anew for each
    // row; otherwise a row would see the requests and cool-downs of the one before.
    server.clear_log();
    // All five engines get a reply, even those a row does not expect to be asked, so a wrong
    // choice of engine shows up as a wrong letter in the request string.
    for (const auto& [path, letter] : kEngineOfPath) {
      bool fails = row.failing.find(letter) != std::string::npos;
      // For 'G' this looks for 'g'. When a row names both cases of a letter, the answer without
      // text wins over the failure.
      bool empty = row.failing.find(static_cast<char>(letter - 'A' + 'a')) != std::string::npos;
      server.set_standing_reply(path, empty   ? empty_answer_of(letter)
                                      : fails ? failure_of(letter)
                                              : success_of(letter));
    }
    // The period is 0 because no row starts from a fresh stamp; those marks are used only for the
    // stamps expected afterwards.
    google_stamp = stamp_value(row.google_before, 0);
    youdao_stamp = stamp_value(row.youdao_before, 0);

    EngineResult result = translate_dispatch(context(), "text", row.settings);

    std::string requests;
    // A path outside the table makes at() throw, so a request to an unexpected address fails the
    // test instead of being skipped.
    for (const auto& seen : server.requests()) requests += kEngineOfPath.at(seen.path());
    EXPECT_EQ(requests, row.requests);
    EXPECT_LE(requests.size(), 3u);
    // This has to be fatal: the lines below read either the result or the error, and only one of
    // them exists.
    ASSERT_EQ(result.ok(), row.ok) << (result ? result->text : result.error().message);
    if (row.ok) {
      EXPECT_EQ(result->text, row.text);
      EXPECT_EQ(result->engine, row.label);
    } else {
      EXPECT_EQ(result.error().message, row.text);
    }
    // The clock does not move during a row, so a fresh stamp can be compared exactly. This also
    // shows that a success and a refusal leave the stamp as it was.
    EXPECT_EQ(google_stamp.load(), stamp_value(row.google_after, GOOGLE_COOLDOWN_MS));
    EXPECT_EQ(youdao_stamp.load(), stamp_value(row.youdao_after, YOUDAO_COOLDOWN_MS));
  }
}

TEST_F(Dispatch, BackupKeepsTextAndDetectedOfTheEngineThatAnswered) {
  for (const auto& [path, letter] : kEngineOfPath) {
    // Youdao, the default, fails and only the proxy succeeds. Its reply names "fr", which no other
    // engine's reply does, so the detected language must come from the engine that answered.
    server.set_standing_reply(path, letter == 'P' ? success_of('P') : failure_of(letter));
  }
  auto result = translate_dispatch(context(), "text", engine(""));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->detected, "fr");
}

TEST_F(Dispatch, EveryEngineOfTheChainIsAskedForTheSameTarget) {
  for (const auto& [path, letter] : kEngineOfPath)
    server.set_standing_reply(path, failure_of(letter));
  // An empty target means zh-CN, which Youdao spells zh-CHS; "ja" is the same for all three.
  for (const auto& [target, youdao_to] :
       {std::pair<std::string, std::string>{"", "zh-CHS"}, {"ja", "ja"}}) {
    SCOPED_TRACE(target);
    server.clear_log();
    // The first round leaves both free engines cooling and the clock stands still, so without this
    // the second round would reach only the proxy.
    google_stamp = youdao_stamp = 0;
    TSettings settings = engine("");
    settings.targetLang = target;
    ASSERT_FALSE(translate_dispatch(context(), "text", settings).ok());
    const std::string sent = target.empty() ? "zh-CN" : target;
    auto seen = server.requests();
    // The three requests are Youdao, proxy and Google in that order, which the indexes below rely
    // on.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body, "q=text&from=auto&to=" + youdao_to);
    EXPECT_EQ(json::parse(seen[1].body)["tl"], sent);
    EXPECT_NE(seen[2].target.find("&tl=" + sent + "&"), std::string::npos) << seen[2].target;
  }
}

TEST_F(Dispatch, NeverMoreThanThreeRequestsEvenWhileTheClockRuns) {
  for (const auto& [path, letter] : kEngineOfPath)
    server.set_standing_reply(path, failure_of(letter));
  // Each look at the clock costs a full request time-out, the worst a real run can see.
  EngineContext ctx = context();
  // The clock moves before it is read. Youdao's cool-down of 120000 ms takes ten further looks to
  // run out and Google's 600000 ms takes fifty, so an engine that failed is still cooling when the
  // chain meets it again, and no fourth request is sent.
  ctx.now = [this] { return clock_ms += 12000; };
  // The two starts meet the repeated engine at opposite ends of the chain: the default comes back
  // to Youdao at once, Google comes back to itself last.
  for (const char* first : {"", "google"}) {
    SCOPED_TRACE(first);
    server.clear_log();
    google_stamp = youdao_stamp = 0;
    ASSERT_FALSE(translate_dispatch(ctx, "text", engine(first)).ok());
    EXPECT_EQ(server.request_count(), 3u);
  }
}

}  // namespace
}  // namespace ql
