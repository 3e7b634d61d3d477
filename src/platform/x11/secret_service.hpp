#pragma once
// The desktop's Secret Service (libsecret), where one runs.
#include <string>

#include "platform/secrets.hpp"

namespace ql::platform {

class SecretService final : public Secrets {
 public:
  // Looks the program's page key up. Never starts a bus of its own.
  SecretLookup lookup(const std::string& app_id) override;
  // Stores the page key; false when no service takes it.
  bool store(const std::string& app_id, const std::string& value) override;
};

}  // namespace ql::platform
