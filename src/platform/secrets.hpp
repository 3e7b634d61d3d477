#pragma once
// The desktop's store for secrets (a Secret Service where one runs). A service may never
// answer (it hangs, or waits on a prompt): callers ask off the loop thread, with a bound, and
// request stop when they give up, which ends the call.
#include <optional>
#include <stop_token>
#include <string>

namespace ql::platform {

struct SecretLookup {
  bool service_available = false;  // a store answered and the item, if any, could be read
  std::optional<std::string> value;
};

class Secrets {
 public:
  virtual ~Secrets() = default;
  // The secret stored for the application. A store that holds it locked counts as no store.
  // Never starts a session bus of its own.
  virtual SecretLookup lookup(const std::string& app_id, std::stop_token stop) = 0;
  // False when no store takes it (none runs, its keyring is locked or missing, any failure).
  virtual bool store(const std::string& app_id, const std::string& value, std::stop_token stop) = 0;
};

}  // namespace ql::platform
