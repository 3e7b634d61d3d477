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

gboolean cancel_now(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

void free_items(GList* items) {
  g_list_free_full(items, g_object_unref);
}
using ItemList = GLibPtr<GList, free_items>;
void release_value(SecretValue* value) {
  secret_value_unref(value);
}
using SecretValuePtr = GLibPtr<SecretValue, release_value>;
using AttributeTable = GLibPtr<GHashTable, g_hash_table_unref>;

// Asynchronous libsecret calls, each run on a main context of this thread's own until it
// answers. Stop cancels the call on that context, never on the thread that asks for the stop:
// libsecret answers a cancelled prompt by dismissing it from where the cancel happens.
class OwnContextCalls {
 public:
  OwnContextCalls() : context_(g_main_context_new()), cancellable_(adopt(g_cancellable_new())) {
    g_main_context_push_thread_default(context_.get());
  }
  ~OwnContextCalls() { g_main_context_pop_thread_default(context_.get()); }
  OwnContextCalls(const OwnContextCalls&) = delete;
  OwnContextCalls& operator=(const OwnContextCalls&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  static void on_done(GObject*, GAsyncResult* result, gpointer self) {
    static_cast<OwnContextCalls*>(self)->result_ = share(result);
  }

  // The result of the call started last, once its callback came (a cancelled call answers
  // too, as failed).
  GObjectPtr<GAsyncResult> wait(std::stop_token stop) {
    std::stop_callback on_stop(stop, [this] {
      g_main_context_invoke_full(context_.get(), G_PRIORITY_DEFAULT, cancel_now,
                                 g_object_ref(cancellable_.get()), g_object_unref);
    });
    while (!result_) g_main_context_iteration(context_.get(), TRUE);
    return std::move(result_);
  }

 private:
  GLibPtr<GMainContext, g_main_context_unref> context_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GAsyncResult> result_;
};

}  // namespace

SecretLookup SecretService::lookup(const std::string& app_id, std::stop_token stop) {
  SecretLookup result;
  // Without a session bus libsecret would try to launch one; the key file serves then.
  if (!x11::session_bus_configured()) return result;
  OwnContextCalls calls;
  AttributeTable attributes(
      secret_attributes_build(page_key_schema(), "application", app_id.c_str(), nullptr));
  secret_service_search(nullptr, page_key_schema(), attributes.get(), SECRET_SEARCH_LOAD_SECRETS,
                        calls.cancellable(), &OwnContextCalls::on_done, &calls);
  GError* error = nullptr;
  ItemList items(secret_service_search_finish(nullptr, calls.wait(stop).get(), &error));
  GErrorPtr failure(error);
  if (failure) return result;
  bool locked = false;
  for (GList* at = items.get(); at; at = at->next) {
    SecretItem* item = SECRET_ITEM(at->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    SecretValuePtr value(secret_item_get_secret(item));
    const gchar* text = value ? secret_value_get_text(value.get()) : nullptr;
    if (!text) continue;
    result.service_available = true;
    result.value = std::string(text);
    return result;
  }
  // A locked item is out of reach this run, which is not the same as none: a new key stored
  // beside it would replace it.
  result.service_available = !locked;
  return result;
}

bool SecretService::store(const std::string& app_id, const std::string& value,
                          std::stop_token stop) {
  if (!x11::session_bus_configured()) return false;
  OwnContextCalls calls;
  // Storing into a missing or locked default keyring would prompt the user to make or unlock
  // one: the key file serves instead.
  secret_collection_for_alias(nullptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                              calls.cancellable(), &OwnContextCalls::on_done, &calls);
  GError* error = nullptr;
  GObjectPtr<SecretCollection> keyring(
      secret_collection_for_alias_finish(calls.wait(stop).get(), &error));
  GErrorPtr no_keyring(error);
  if (no_keyring || !keyring || secret_collection_get_locked(keyring.get())) return false;

  secret_password_store(page_key_schema(), SECRET_COLLECTION_DEFAULT, "Quorlin page key",
                        value.c_str(), calls.cancellable(), &OwnContextCalls::on_done, &calls,
                        "application", app_id.c_str(), nullptr);
  const gboolean stored = secret_password_store_finish(calls.wait(stop).get(), &error);
  GErrorPtr failure(error);
  return stored && !failure;
}

}  // namespace ql::platform
