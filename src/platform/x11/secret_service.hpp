#pragma once
// The desktop's Secret Service (libsecret), where one runs.
#include <string>

#include "platform/secrets.hpp"

namespace ql::platform {

// Each call talks to the service on the calling thread's own main context, so it may run on
// any thread; a stop requested meanwhile cancels it there. Neither call makes the service
// prompt: a keyring that would have to be unlocked or made first counts as none. (A prompt
// cut short by a stop is dismissed, and GNOME Keyring 42 aborts when an unlock prompt is.)
class SecretService final : public Secrets {
 public:
  // Looks the program's page key up. Never starts a bus of its own.
  SecretLookup lookup(const std::string& app_id, std::stop_token stop) override;
  // Stores the page key in the default keyring when that exists and is unlocked; false when
  // no service takes it.
  bool store(const std::string& app_id, const std::string& value, std::stop_token stop) override;
};

}  // namespace ql::platform
