#pragma once
// Reading text aloud where the web view has no voice for the language: espeak-ng, one
// utterance at a time, the text given on its standard input (never on a command line).
#include <functional>
#include <string>

#include <sys/types.h>

#include "platform/speech.hpp"
#include "platform/x11/audio_output.hpp"

namespace ql::platform {

// The espeak-ng voice for a page language code ("zh-CN" → "cmn", "en" → "en-us", "fr" →
// "fr-fr"); empty for a code that is not a plain language tag.
std::string espeak_voice_for(const std::string& lang);

// Words per minute for a speech-synthesis rate (1.0 = espeak-ng's normal 175).
int espeak_words_per_minute(double rate);

// Why a run of espeak-ng read nothing aloud, in the user's words, from how it exited and what
// it wrote to its standard error; empty when it spoke. espeak-ng ends well even when it had no
// audio device, so its messages are read too.
std::string espeak_failure_text(bool exited_ok, const std::string& errors,
                                const std::string& voice);

class EspeakSpeech final : public Speech {
 public:
  // Sound is played only where places offer an output (see audio_output.hpp).
  explicit EspeakSpeech(AudioOutputPlaces places) : places_(std::move(places)) {}
  ~EspeakSpeech() override;
  EspeakSpeech(const EspeakSpeech&) = delete;
  EspeakSpeech& operator=(const EspeakSpeech&) = delete;

  // Speaks text; a running utterance is stopped first (its done reports a cancel). done is
  // called on the loop when speaking ends.
  void speak(const std::string& text, const std::string& lang, double rate, Done done) override;
  void cancel() override;
  bool has_audio_output() override;

 private:
  struct Utterance;
  static void on_exit(pid_t pid, int status, void* utterance);

  AudioOutputPlaces places_;
  Utterance* current_ = nullptr;  // owned by its child watch until the child has ended
};

}  // namespace ql::platform
