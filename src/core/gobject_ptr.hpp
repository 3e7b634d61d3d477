#pragma once
// Owning references to GObjects and other GLib handles: one unref per ref, nothing scattered.
#include <glib-object.h>

#include <memory>

namespace ql {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Takes a reference of its own to an object someone else owns ("transfer none").
template <typename T>
GObjectPtr<T> share(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Other GLib handles, each with its own release function.
template <typename T, void (*Release)(T*)>
struct GLibRelease {
  void operator()(T* handle) const {
    if (handle) Release(handle);
  }
};
template <typename T, void (*Release)(T*)>
using GLibPtr = std::unique_ptr<T, GLibRelease<T, Release>>;

using GErrorPtr = GLibPtr<GError, g_error_free>;
using GVariantPtr = GLibPtr<GVariant, g_variant_unref>;
using GBytesPtr = GLibPtr<GBytes, g_bytes_unref>;
using GUriPtr = GLibPtr<GUri, g_uri_unref>;
using GSourcePtr = GLibPtr<GSource, g_source_unref>;
using GStrvPtr = GLibPtr<gchar*, g_strfreev>;

}  // namespace ql
