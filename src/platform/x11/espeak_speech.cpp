#include "platform/x11/espeak_speech.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <sstream>

#include "core/unique_fd.hpp"

namespace ql::platform {

namespace {
// Far more than a page reads at once; keeps the pipe write short.
constexpr std::size_t kMaxSpokenBytes = 32 * 1024;
// espeak-ng's complaints fit in a few lines; a runaway child cannot make the reader wait.
constexpr std::size_t kMaxErrorBytes = 16 * 1024;
// A page names the language; only a short piece of it goes into a message.
constexpr std::size_t kMaxLanguageShown = 16;

constexpr const char* kNoVoicePrefix = "没有该语言的语音（";
constexpr const char* kNoAudioText = "没有可用的音频设备";
constexpr const char* kNotInstalledText = "未找到 espeak-ng，请安装后再试";
constexpr const char* kFailedText = "espeak-ng 出错";

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The page's language tag as a message may show it: letters, digits and dashes, cut short.
std::string shown_language(const std::string& lang) {
  std::string shown;
  for (char c : lang) {
    if (shown.size() == kMaxLanguageShown) break;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') shown += c;
  }
  return shown;
}

std::string read_from_start(int fd) {
  std::string text(kMaxErrorBytes, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}
}  // namespace

std::string espeak_voice_for(const std::string& lang) {
  std::string base;
  for (char c : lang) {
    if (c == '-' || c == '_') break;
    if (!std::isalpha(static_cast<unsigned char>(c))) return "";
    base += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (base.empty() || base.size() > 3) return "";
  if (base == "zh") return "cmn";
  if (base == "en") return "en-us";
  if (base == "fr") return "fr-fr";
  return base;
}

int espeak_words_per_minute(double rate) {
  if (!std::isfinite(rate) || rate <= 0) rate = 1.0;
  return static_cast<int>(std::lround(std::clamp(175.0 * rate, 80.0, 450.0)));
}

std::string espeak_failure_text(bool exited_ok, const std::string& errors,
                                const std::string& voice) {
  const std::string said = lower(errors);
  if (said.find("voice does not exist") != std::string::npos ||
      said.find("failed to read voice") != std::string::npos) {
    return kNoVoicePrefix + std::string("espeak-ng 缺少 ") + voice + "）";
  }
  // The audio library's own lines start "ALSA lib"; espeak-ng's verdict on the output device
  // is a line "error: …", after which it ends as if it had spoken.
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("error:", 0) == 0) return kNoAudioText;
  }
  return exited_ok ? "" : kFailedText;
}

// One running espeak-ng. It lives until its child is reaped, even when the utterance was
// cancelled or the speaker is gone, so a late exit never touches a newer utterance.
struct EspeakSpeech::Utterance {
  EspeakSpeech* owner;
  GPid pid;
  Done done;
  std::string voice;
  UniqueFd errors;  // the child's standard error, read once it has ended
};

EspeakSpeech::~EspeakSpeech() {
  cancel();
}

void EspeakSpeech::speak(const std::string& text, const std::string& lang, double rate, Done done) {
  cancel();
  const std::string voice = espeak_voice_for(lang);
  if (voice.empty()) {
    done(false, kNoVoicePrefix + shown_language(lang) + "）");
    return;
  }
  // espeak-ng would say so too, but only after it has started and not in every setup.
  if (!has_audio_output()) {
    done(false, kNoAudioText);
    return;
  }
  const std::string speed = std::to_string(espeak_words_per_minute(rate));
  gchar* argv[] = {const_cast<gchar*>("espeak-ng"),
                   const_cast<gchar*>("-v"),
                   const_cast<gchar*>(voice.c_str()),
                   const_cast<gchar*>("-s"),
                   const_cast<gchar*>(speed.c_str()),
                   const_cast<gchar*>("--stdin"),
                   nullptr};
  // Standard error goes to an anonymous file rather than a pipe: nobody has to drain it
  // while the child runs, and it is read whole once the child has ended.
  UniqueFd errors(memfd_create("espeak-errors", MFD_CLOEXEC));
  GPid pid = 0;
  gint input = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes_and_fds(
          nullptr, argv, nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDOUT_TO_DEV_NULL |
                                   (errors.ok() ? 0 : G_SPAWN_STDERR_TO_DEV_NULL)),
          nullptr, nullptr, -1, -1, errors.ok() ? errors.get() : -1, nullptr, nullptr, 0, &pid,
          &input, nullptr, nullptr, &error)) {
    const bool missing = error && g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT);
    std::string message = missing ? kNotInstalledText : kFailedText;
    g_clear_error(&error);
    done(false, message);
    return;
  }
  // Bounded, so the write into the pipe never waits on the loop; then the pipe closes so
  // espeak-ng knows it has the whole text.
  const std::size_t length = std::min<std::size_t>(text.size(), kMaxSpokenBytes);
  for (std::size_t sent = 0; sent < length;) {
    const ssize_t n = ::write(input, text.data() + sent, length - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(input);
  current_ = new Utterance{this, pid, std::move(done), voice, UniqueFd(errors.release())};
  g_child_watch_add(pid, on_exit, current_);
}

void EspeakSpeech::cancel() {
  if (!current_) return;
  Utterance* utterance = current_;
  current_ = nullptr;
  utterance->owner = nullptr;
  kill(utterance->pid, SIGTERM);
  Done done = std::move(utterance->done);
  if (done) done(false, "cancelled");
}

bool EspeakSpeech::has_audio_output() {
  return audio_output_reachable(places_);
}

void EspeakSpeech::on_exit(pid_t pid, int status, void* data) {
  std::unique_ptr<Utterance> utterance(static_cast<Utterance*>(data));
  g_spawn_close_pid(pid);
  if (!utterance->owner) return;  // cancelled: already answered
  utterance->owner->current_ = nullptr;
  const bool exited_ok = g_spawn_check_wait_status(status, nullptr);
  const std::string errors =
      utterance->errors.ok() ? read_from_start(utterance->errors.get()) : std::string();
  std::string message = espeak_failure_text(exited_ok, errors, utterance->voice);
  const bool spoke = message.empty();
  if (utterance->done) utterance->done(spoke, std::move(message));
}

}  // namespace ql::platform
