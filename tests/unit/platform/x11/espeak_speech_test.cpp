/*
 * Tests reading text aloud through the espeak-ng program, from choosing a voice and speed to
 * turning a failed run into a message for the user. The pure functions are checked with tables;
 * the rest runs a shell script in place of the real program, found first on PATH. The script
 * writes down what it was given, and files placed beside it make it hang, print errors or exit
 * with a status. Results of a started run arrive through the GLib main loop, so a test has to turn
 * that loop, while refusals are reported inside the call to speak().
 */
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

// A session whose sound server is named: the check lets espeak-ng run.
const AudioOutputPlaces kNamedServer{"unix:/run/sound-server", "", ""};

TEST(Speech, VoiceForEveryPageLanguage) {
  // The region does not change the voice, whether it follows a hyphen or an underscore. Tags that
  // are no plain language code, among them one that looks like an option and one with shell
  // characters, give an empty voice.
  const std::pair<const char*, const char*> cases[] = {
      {"zh-CN", "cmn"}, {"zh-TW", "cmn"}, {"en", "en-us"}, {"en-GB", "en-us"}, {"ja", "ja"},
      {"ko", "ko"},     {"fr", "fr-fr"},  {"de", "de"},    {"ru", "ru"},       {"es", "es"},
      {"th", "th"},     {"vi", "vi"},     {"pt_BR", "pt"}, {"", ""},           {"zh;rm -rf", ""},
      {"-v", ""},       {"abcd", ""},
  };
  for (const auto& [lang, voice] : cases) EXPECT_EQ(espeak_voice_for(lang), voice) << lang;
  // 175 words a minute is the normal speed, multiplied by the rate: 2.0 gives 350. A rate of 0.1
  // would give 17.5 and is raised to 80; a negative rate falls back to 175.
  EXPECT_EQ(espeak_words_per_minute(1.0), 175);
  EXPECT_EQ(espeak_words_per_minute(2.0), 350);
  EXPECT_EQ(espeak_words_per_minute(0.1), 80);
  EXPECT_EQ(espeak_words_per_minute(-1), 175);
}

TEST(Speech, FailureTextsSayWhyNothingWasRead) {
  struct Case {
    bool exited_ok;
    const char* errors;
    const char* text;
  };
  // The exit status alone does not decide: a run that exited well still failed if it reported an
  // audio error, while an ALSA warning by itself is ignored.
  const Case cases[] = {
      {true, "", ""},
      {false, "Error: The specified espeak-ng voice does not exist.\n",
       "没有该语言的语音（espeak-ng 缺少 cmn）"},
      {false, "Failed to read voice 'cmn'\n", "没有该语言的语音（espeak-ng 缺少 cmn）"},
      {true,
       "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n"
       "error: No such file or directory\n",
       "没有可用的音频设备"},
      {false, "error: Connection refused\n", "没有可用的音频设备"},
      {false, "", "espeak-ng 出错"},
      {false, "Segmentation fault\n", "espeak-ng 出错"},
      // A harmless warning of a run that spoke is no failure.
      {true, "ALSA lib conf.c:5180: warning\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(espeak_failure_text(c.exited_ok, c.errors, "cmn"), c.text) << c.errors;
  }
}

// A stand-in espeak-ng on PATH that records its arguments and its input.
class SpeechTest : public ::testing::Test {
 protected:
  // The folder goes in front of the old PATH, so the script is found before an installed
  // espeak-ng, and sh, cat and sleep are still found.
  SpeechTest() : path_("PATH", (dir_.path().string() + ":" + g_getenv("PATH")).c_str()) {
    const auto script = dir_ / "espeak-ng";
    // Arguments are written one per line and the input is saved before the script looks for its
    // control files; without them it exits with 0. The temporary stream closes at the end of this
    // statement, so the script is complete before it can be run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string()
                          << "'\ncat > '" << (dir_ / "input").string() << "'\n"
                          << "[ -f '" << (dir_ / "hang").string() << "' ] && sleep 30\n"
                          << "[ -f '" << (dir_ / "errors").string() << "' ] && cat '"
                          << (dir_ / "errors").string() << "' >&2\n"
                          << "[ -f '" << (dir_ / "status").string() << "' ] && exit $(cat '"
                          << (dir_ / "status").string() << "')\nexit 0\n";
    chmod(script.c_str(), 0755);
  }
  std::string read(const char* name) {
    std::stringstream text;
    text << std::ifstream(dir_ / name).rdbuf();
    return text.str();
  }
  // The flag is a reference because a callback sets it during an iteration. The deadline is looked
  // at between iterations, each of which may block.
  bool run_until(const bool& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    return flag;
  }
  // Has to be declared before path_, whose initializer uses this folder; members are built in the
  // order of declaration.
  test::TempDir dir_;
  test::ScopedEnv path_;
};

TEST_F(SpeechTest, TextGoesInOnStandardInputWithTheVoiceAndSpeed) {
  EspeakSpeech speech{kNamedServer};
  bool done = false, ok = false;
  // The text starts like an option and holds a shell substitution; both have to reach the program
  // as plain text.
  speech.speak("-v en 你好；$(rm -rf ~)", "zh-CN", 1.2, [&](bool success, std::string) {
    ok = success;
    done = true;
  });
  ASSERT_TRUE(run_until(done));
  EXPECT_TRUE(ok);
  // The speed is 175 x 1.2 = 210, and the text is not among the arguments.
  EXPECT_EQ(read("args"), "-v\ncmn\n-s\n210\n--stdin\n");
  EXPECT_EQ(read("input"), "-v en 你好；$(rm -rf ~)");
}

TEST_F(SpeechTest, ANewUtteranceCancelsTheRunningOne) {
  std::ofstream(dir_ / "hang") << "";
  EspeakSpeech speech{kNamedServer};
  std::string first_error;
  bool first_done = false, second_done = false;
  speech.speak("first", "ja", 1, [&](bool ok, std::string error) {
    first_done = !ok;
    first_error = error;
  });
  // Removed so that the second run does not hang as well.
  std::filesystem::remove(dir_ / "hang");
  speech.speak("second", "ko", 1, [&](bool ok, std::string) { second_done = ok; });
  // The loop has not turned yet, so the first callback must have been called from within the
  // second speak().
  EXPECT_TRUE(first_done);
  EXPECT_EQ(first_error, "cancelled");
  ASSERT_TRUE(run_until(second_done));
  EXPECT_EQ(read("input"), "second");
  bool refused = false;
  speech.speak("x", "", 1, [&](bool ok, std::string) { refused = !ok; });
  EXPECT_TRUE(refused) << "no voice for an empty language";
}

TEST_F(SpeechTest, AFailedRunSaysWhy) {
  struct Case {
    const char* errors;
    const char* status;
    const char* lang;
    const char* text;
  };
  const Case cases[] = {
      {"Error: The specified espeak-ng voice does not exist.\n", "1", "th",
       "没有该语言的语音（espeak-ng 缺少 th）"},
      {"ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\nerror: No such file or "
       "directory\n",
       "0", "en", "没有可用的音频设备"},
      {"", "3", "de", "espeak-ng 出错"},
  };
  // Opening the files again empties them, so nothing of the previous case is left. The second case
  // exits with 0 and has to fail on its error text alone.
  for (const auto& c : cases) {
    std::ofstream(dir_ / "errors") << c.errors;
    std::ofstream(dir_ / "status") << c.status;
    EspeakSpeech speech{kNamedServer};
    bool done = false, ok = true;
    std::string error;
    speech.speak("text", c.lang, 1, [&](bool success, std::string why) {
      ok = success;
      error = std::move(why);
      done = true;
    });
    ASSERT_TRUE(run_until(done)) << c.lang;
    EXPECT_FALSE(ok) << c.lang;
    EXPECT_EQ(error, c.text);
  }
}

TEST_F(SpeechTest, AMissingEspeakAndAMissingVoiceAreNamed) {
  // PATH is now this folder alone, and with the script removed no espeak-ng can be found, even if
  // one is installed.
  test::ScopedEnv empty_path("PATH", dir_.path().string().c_str());
  std::filesystem::remove(dir_ / "espeak-ng");
  EspeakSpeech speech{kNamedServer};
  std::string error;
  speech.speak("text", "en", 1, [&](bool, std::string why) { error = std::move(why); });
  EXPECT_EQ(error, "未找到 espeak-ng，请安装后再试");
  // The voice is checked before the program is looked for, so this message wins. It shows only the
  // first 16 characters of the tag, and nothing of one that is not ASCII.
  speech.speak("text", "klingon-of-a-very-long-name", 1,
               [&](bool, std::string why) { error = std::move(why); });
  EXPECT_EQ(error, "没有该语言的语音（klingon-of-a-ver）");
  speech.speak("text", "语言\xff", 1, [&](bool, std::string why) { error = std::move(why); });
  EXPECT_EQ(error, "没有该语言的语音（）");
}

TEST_F(SpeechTest, NoAudioOutputIsSaidBeforeEspeakRuns) {
  const test::TempDir nothing;
  // No server is named, and the same empty folder serves as runtime and sound-card folder, so no
  // place offers an output.
  EspeakSpeech speech{{"", nothing.path().string(), nothing.path().string()}};
  EXPECT_FALSE(speech.has_audio_output());
  std::string error;
  speech.speak("text", "zh-CN", 1, [&](bool, std::string why) { error = std::move(why); });
  EXPECT_EQ(error, "没有可用的音频设备");
  // The script writes this file on every run, so its absence proves that it was not started.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args")) << "espeak-ng did not run";
  speech.speak("text", "", 1, [&](bool, std::string why) { error = std::move(why); });
  EXPECT_EQ(error, "没有该语言的语音（）") << "a missing voice is still named first";
}

}  // namespace
}  // namespace ql::platform
