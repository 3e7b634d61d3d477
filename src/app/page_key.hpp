#pragma once
#include <optional>
#include <string>

#include "app/config.hpp"
#include "platform/secrets.hpp"

namespace ql {

// The per-user key the pages protect their secrets with: from the desktop's secret store
// where one runs, else from the private key file; created on first use. nullopt when neither
// can hold one (the pages then keep secrets out of storage rather than store them in clear).
std::optional<std::string> load_page_key(const AppConfig& config, platform::Secrets& secrets);

}  // namespace ql
