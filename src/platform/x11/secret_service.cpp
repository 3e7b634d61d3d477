#include "platform/x11/secret_service.hpp"

#include <libsecret/secret.h>

#include "core/gobject_ptr.hpp"
#include "platform/x11/session_bus.hpp"

namespace ql::platform {
namespace {

const SecretSchema* page_key_schema() {
  static const SecretSchema schema = {
      "com.quorlin.desktop.PageKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

void free_secret(gchar* value) {
  secret_password_free(value);
}
using SecretText = GLibPtr<gchar, free_secret>;

}  // namespace

SecretLookup SecretService::lookup(const std::string& app_id) {
  SecretLookup result;
  // Without a session bus libsecret would try to launch one; the key file serves then.
  if (!x11::session_bus_configured()) return result;
  GError* error = nullptr;
  SecretText value(secret_password_lookup_sync(page_key_schema(), nullptr, &error, "application",
                                               app_id.c_str(), nullptr));
  GErrorPtr failure(error);
  if (failure) return result;
  result.service_available = true;
  if (value) result.value = std::string(value.get());
  return result;
}

bool SecretService::store(const std::string& app_id, const std::string& value) {
  if (!x11::session_bus_configured()) return false;
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      page_key_schema(), SECRET_COLLECTION_DEFAULT, "Quorlin page key", value.c_str(), nullptr,
      &error, "application", app_id.c_str(), nullptr);
  GErrorPtr failure(error);
  return stored;
}

}  // namespace ql::platform
