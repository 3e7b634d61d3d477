#include "app/page_key.hpp"

#include <system_error>

#include "app/page_key_file.hpp"
#include "core/debug_log.hpp"

namespace ql {

std::optional<std::string> load_page_key(const AppConfig& config, platform::Secrets& secrets) {
  const auto lookup = secrets.lookup(config.identifier);
  if (lookup.value && is_page_key(*lookup.value)) return lookup.value;

  // A key file from a run without the service stays the key, so stored secrets still open.
  const auto path = page_key_file_path();
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    auto key = read_page_key_file(path);
    if (key) return std::move(key).value();
    debug_log("secrets: " + key.error().message);
    return std::nullopt;
  }

  const std::string key = new_page_key();
  if (key.empty()) return std::nullopt;
  if (lookup.service_available && secrets.store(config.identifier, key)) return key;
  if (auto created = create_page_key_file(path, key); !created) {
    debug_log("secrets: " + created.error().message);
    return std::nullopt;
  }
  return key;
}

}  // namespace ql
