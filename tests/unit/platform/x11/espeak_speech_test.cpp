#include "platform/x11/espeak_speech.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace ql::platform {
namespace {

TEST(Speech, VoiceForEveryPageLanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh-CN", "cmn"}, {"zh-TW", "cmn"}, {"en", "en-us"}, {"en-GB", "en-us"}, {"ja", "ja"},
      {"ko", "ko"},     {"fr", "fr-fr"},  {"de", "de"},    {"ru", "ru"},       {"es", "es"},
      {"th", "th"},     {"vi", "vi"},     {"pt_BR", "pt"}, {"", ""},           {"zh;rm -rf", ""},
      {"-v", ""},       {"abcd", ""},
  };
  for (const auto& [lang, voice] : cases) EXPECT_EQ(espeak_voice_for(lang), voice) << lang;
  EXPECT_EQ(espeak_words_per_minute(1.0), 175);
  EXPECT_EQ(espeak_words_per_minute(2.0), 350);
  EXPECT_EQ(espeak_words_per_minute(0.1), 80);
  EXPECT_EQ(espeak_words_per_minute(-1), 175);
}

// A stand-in espeak-ng on PATH that records its arguments and its input.
class SpeechTest : public ::testing::Test {
 protected:
  SpeechTest() : path_("PATH", (dir_.path().string() + ":" + g_getenv("PATH")).c_str()) {
    const auto script = dir_ / "espeak-ng";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string()
                          << "'\ncat > '" << (dir_ / "input").string() << "'\n"
                          << "[ -f '" << (dir_ / "hang").string() << "' ] && sleep 30\nexit 0\n";
    chmod(script.c_str(), 0755);
  }
  std::string read(const char* name) {
    std::stringstream text;
    text << std::ifstream(dir_ / name).rdbuf();
    return text.str();
  }
  bool run_until(const bool& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    return flag;
  }
  test::TempDir dir_;
  test::ScopedEnv path_;
};

TEST_F(SpeechTest, TextGoesInOnStandardInputWithTheVoiceAndSpeed) {
  EspeakSpeech speech;
  bool done = false, ok = false;
  speech.speak("-v en 你好；$(rm -rf ~)", "zh-CN", 1.2, [&](bool success, std::string) {
    ok = success;
    done = true;
  });
  ASSERT_TRUE(run_until(done));
  EXPECT_TRUE(ok);
  EXPECT_EQ(read("args"), "-v\ncmn\n-s\n210\n--stdin\n");
  EXPECT_EQ(read("input"), "-v en 你好；$(rm -rf ~)");
}

TEST_F(SpeechTest, ANewUtteranceCancelsTheRunningOne) {
  std::ofstream(dir_ / "hang") << "";
  EspeakSpeech speech;
  std::string first_error;
  bool first_done = false, second_done = false;
  speech.speak("first", "ja", 1, [&](bool ok, std::string error) {
    first_done = !ok;
    first_error = error;
  });
  std::filesystem::remove(dir_ / "hang");
  speech.speak("second", "ko", 1, [&](bool ok, std::string) { second_done = ok; });
  EXPECT_TRUE(first_done);
  EXPECT_EQ(first_error, "cancelled");
  ASSERT_TRUE(run_until(second_done));
  EXPECT_EQ(read("input"), "second");
  bool refused = false;
  speech.speak("x", "", 1, [&](bool ok, std::string) { refused = !ok; });
  EXPECT_TRUE(refused) << "no voice for an empty language";
}

}  // namespace
}  // namespace ql::platform
