#pragma once
// Reading text aloud where the web view has no voice for the language. Calls happen on the
// event-loop thread and so do the answers.
#include <functional>
#include <string>

namespace ql::platform {

class Speech {
 public:
  using Done = std::function<void(bool ok, std::string error)>;

  virtual ~Speech() = default;
  // Speaks text in the page language lang at rate (1.0 normal); an utterance still running
  // is stopped first (its done reports a cancel). done is called once speaking ends.
  virtual void speak(const std::string& text, const std::string& lang, double rate, Done done) = 0;
  virtual void cancel() = 0;
  // Whether there is anywhere to play sound. The web view's own voices end as if they had
  // spoken when there is not, so a page asks before it uses one.
  virtual bool has_audio_output() = 0;
};

}  // namespace ql::platform
