#pragma once
// The desktop's Secret Service (libsecret), where one runs.
#include <optional>
#include <string>

namespace ql::platform {

struct SecretLookup {
  bool service_available = false;  // a session bus and a Secret Service answered
  std::optional<std::string> value;
};

// Looks the program's page key up. Never starts a bus of its own.
SecretLookup secret_service_lookup(const std::string& app_id);

// Stores the page key; false when no service takes it.
bool secret_service_store(const std::string& app_id, const std::string& value);

}  // namespace ql::platform
