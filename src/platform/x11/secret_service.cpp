#include "platform/x11/secret_service.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

namespace ql::platform {
namespace {

const SecretSchema* page_key_schema() {
  static const SecretSchema schema = {
      "com.quorlin.desktop.PageKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

// Without a session bus libsecret would try to launch one; we would rather use the file.
bool session_bus_present() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

}  // namespace

SecretLookup SecretService::lookup(const std::string& app_id) {
  SecretLookup result;
  if (!session_bus_present()) return result;
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(page_key_schema(), nullptr, &error, "application",
                                             app_id.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    return result;
  }
  result.service_available = true;
  if (value) {
    result.value = std::string(value);
    secret_password_free(value);
  }
  return result;
}

bool SecretService::store(const std::string& app_id, const std::string& value) {
  if (!session_bus_present()) return false;
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      page_key_schema(), SECRET_COLLECTION_DEFAULT, "Quorlin page key", value.c_str(), nullptr,
      &error, "application", app_id.c_str(), nullptr);
  if (error) g_error_free(error);
  return stored;
}

}  // namespace ql::platform
