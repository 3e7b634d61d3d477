#pragma once
// The tray icon as a StatusNotifierItem on the session bus. The item is exported for as long
// as it lives and registers itself with every StatusNotifier watcher that runs now or
// starts later, so the icon comes back when the panel restarts.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "core/gobject_ptr.hpp"
#include "core/result.hpp"
#include "platform/tray.hpp"
#include "platform/x11/tray_icons.hpp"

namespace ql::platform {

class StatusNotifierItem {
 public:
  using ClickHandler = std::function<void(const TrayClick&)>;
  // Told true when a watcher accepted the item, false when it refused it or went away.
  using ShownHandler = std::function<void(bool shown)>;

  static Result<std::unique_ptr<StatusNotifierItem>> create(GDBusConnection* bus,
                                                            const TrayOptions& options,
                                                            GVariantPtr pixmaps,
                                                            ClickHandler on_click,
                                                            ShownHandler on_shown);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  bool registered() const { return registered_; }

 private:
  StatusNotifierItem(GDBusConnection* bus, const TrayOptions& options, GVariantPtr pixmaps,
                     ClickHandler on_click, ShownHandler on_shown);

  void try_register();
  void set_registered(bool registered);
  GVariant* property(const char* name) const;
  void on_method(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);

  static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
  static void on_name_lost(GDBusConnection*, const char* name, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
  static void on_register_reply(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_method_call(GDBusConnection*, const char* sender, const char* path,
                             const char* interface, const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path,
                                   const char* interface, const char* name, GError** error,
                                   gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  std::string id_, title_;
  GVariantPtr pixmaps_;
  ClickHandler on_click_;
  ShownHandler on_shown_;
  GObjectPtr<GCancellable> cancellable_;
  std::string service_;  // the bus name the watcher is given; empty until we hold one
  unsigned object_id_ = 0, name_id_ = 0, watch_id_ = 0;
  unsigned generation_ = 0;  // counts the watcher's comings and goings
  bool watcher_present_ = false;
  bool registered_ = false;
};

}  // namespace ql::platform
