#include "platform/x11/espeak_speech.hpp"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace ql::platform {

namespace {
// Far more than a page reads at once; keeps the pipe write short.
constexpr std::size_t kMaxSpokenBytes = 32 * 1024;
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

// One running espeak-ng. It lives until its child is reaped, even when the utterance was
// cancelled or the speaker is gone, so a late exit never touches a newer utterance.
struct EspeakSpeech::Utterance {
  EspeakSpeech* owner;
  GPid pid;
  Done done;
};

EspeakSpeech::~EspeakSpeech() {
  cancel();
}

void EspeakSpeech::speak(const std::string& text, const std::string& lang, double rate, Done done) {
  cancel();
  const std::string voice = espeak_voice_for(lang);
  if (voice.empty()) {
    done(false, "no voice for " + lang);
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
  GPid pid = 0;
  gint input = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(
          nullptr, argv, nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDOUT_TO_DEV_NULL),
          nullptr, nullptr, &pid, &input, nullptr, nullptr, &error)) {
    std::string message = error ? error->message : "espeak-ng did not start";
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
  current_ = new Utterance{this, pid, std::move(done)};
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

void EspeakSpeech::on_exit(pid_t pid, int status, void* data) {
  std::unique_ptr<Utterance> utterance(static_cast<Utterance*>(data));
  g_spawn_close_pid(pid);
  if (!utterance->owner) return;  // cancelled: already answered
  utterance->owner->current_ = nullptr;
  GError* error = nullptr;
  const bool ok = g_spawn_check_wait_status(status, &error);
  std::string message = ok ? "" : (error ? error->message : "espeak-ng failed");
  g_clear_error(&error);
  if (utterance->done) utterance->done(ok, std::move(message));
}

}  // namespace ql::platform
