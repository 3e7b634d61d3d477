#pragma once
// The desktop's store for secrets (a Secret Service where one runs).
#include <optional>
#include <string>

namespace ql::platform {

struct SecretLookup {
  bool service_available = false;  // a store answered
  std::optional<std::string> value;
};

class Secrets {
 public:
  virtual ~Secrets() = default;
  // The secret stored for the application. Never starts a session bus of its own.
  virtual SecretLookup lookup(const std::string& app_id) = 0;
  // False when no store takes it.
  virtual bool store(const std::string& app_id, const std::string& value) = 0;
};

}  // namespace ql::platform
