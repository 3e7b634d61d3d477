/*
 * Exports one object on the bus and gives its name to the StatusNotifier watcher. That takes two
 * things, which may come in either order: a bus name for the item and a watcher that is present.
 * The callback for each records it and tries to register, and the watcher's reply reaches the
 * owner through the shown handler. Hosts then read the properties and call the methods, three of
 * which become clicks. The callbacks hold a plain pointer to the item, so the destructor has to
 * cut them off.
 */
#include "platform/x11/tray_sni.hpp"

#include <unistd.h>

#include <exception>

#include "core/debug_log.hpp"

namespace ql::platform {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Hosts read this path as "the item has no D-Bus menu"; they then call ContextMenu instead.
constexpr const char* kNoMenu = "/NO_DBUSMENU";

// GDBus answers only for members listed here, so this text has to agree with the names that
// property() and on_method() compare.
constexpr const char* kItemXml = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// Null when the XML does not parse or lacks the interface; create() turns that into an error. The
// result belongs to the node, so callers do not release it.
GDBusInterfaceInfo* item_interface_info() {
  // Parsed once and kept for the life of the process, as GDBus expects of interface info.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node ? g_dbus_node_info_lookup_interface(node, kItemInterface) : nullptr;
}

GVariant* empty_pixmaps() {
  // An empty array has no child to take its type from, so the element type is given.
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// A register call in flight remembers which appearance of the watcher it was made for, so a
// late reply from a watcher that has gone since cannot mark the item as shown.
struct RegisterCall {
  // Not owned, and dangling once the item is destroyed: the reply handler must rule out
  // cancellation before it uses this.
  StatusNotifierItem* item;
  unsigned generation;
};

}  // namespace

// Exports the object before it asks for a name or looks for a watcher, so that a host that learns
// of the item finds it answering. The item lives on the heap because its address is handed to
// GDBus as callback data and must not change. On an early return the ids still at zero tell the
// destructor what to skip.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(GDBusConnection* bus,
                                                                       const TrayOptions& options,
                                                                       GVariantPtr pixmaps,
                                                                       ClickHandler on_click,
                                                                       ShownHandler on_shown) {
  GDBusInterfaceInfo* info = item_interface_info();
  if (!info) return fail("the StatusNotifierItem interface description does not parse");
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(
      bus, options, std::move(pixmaps), std::move(on_click), std::move(on_shown)));

  static const GDBusInterfaceVTable vtable = {
      &StatusNotifierItem::on_method_call, &StatusNotifierItem::on_get_property, nullptr, {}};
  GError* error = nullptr;
  item->object_id_ =
      g_dbus_connection_register_object(bus, kItemPath, info, &vtable, item.get(), nullptr, &error);
  GErrorPtr failure(error);
  if (item->object_id_ == 0)
    return fail(std::string("cannot export the StatusNotifierItem: ") +
                (failure ? failure->message : "unknown error"));

  // Process 4321 asks for org.kde.StatusNotifierItem-4321-1. Without queueing, a name already
  // taken is reported to on_name_lost at once, which falls back on the unique name.
  const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  item->name_id_ = g_bus_own_name_on_connection(
      bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, &StatusNotifierItem::on_name_acquired,
      &StatusNotifierItem::on_name_lost, item.get(), nullptr);
  // The watch first reports whether a watcher runs at this moment, so one started earlier needs no
  // separate query.
  item->watch_id_ = g_bus_watch_name_on_connection(
      bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &StatusNotifierItem::on_watcher_appeared,
      &StatusNotifierItem::on_watcher_vanished, item.get(), nullptr);
  return item;
}

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, const TrayOptions& options,
                                       GVariantPtr pixmaps, ClickHandler on_click,
                                       ShownHandler on_shown)
    : bus_(share(bus)),
      id_(options.id),
      title_(options.tooltip),
      pixmaps_(std::move(pixmaps)),
      on_click_(std::move(on_click)),
      on_shown_(std::move(on_shown)),
      cancellable_(adopt(g_cancellable_new())) {}

// Cancelling makes a register call still in flight end as cancelled, which is how its reply
// handler knows that the item is gone. The remaining steps undo create() in reverse order.
StatusNotifierItem::~StatusNotifierItem() {
  g_cancellable_cancel(cancellable_.get());
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (name_id_) g_bus_unown_name(name_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_.get(), object_id_);
}

// Called whenever a name or a watcher arrives; it does nothing until both are there, so neither
// caller has to know which came first.
void StatusNotifierItem::try_register() {
  if (!watcher_present_ || service_.empty()) return;
  // The call must not start a watcher by itself: when one appears, the watch leads back here. The
  // current generation travels with the call, to be compared when the reply comes.
  g_dbus_connection_call(bus_.get(), kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", service_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
                         &StatusNotifierItem::on_register_reply,
                         new RegisterCall{this, generation_});
}

// Does not compare with the old state, so the handler may hear true twice in a row, for instance
// when the item registers again under its unique name with the same watcher.
void StatusNotifierItem::set_registered(bool registered) {
  registered_ = registered;
  if (on_shown_) on_shown_(registered);
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const char* name, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->service_ = name;
  item->try_register();
}

// Another process holds the conventional name (or took it): the unique name of our connection
// identifies the item just as well.
void StatusNotifierItem::on_name_lost(GDBusConnection* bus, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  if (!bus || g_dbus_connection_is_closed(bus)) {
    // Without a live connection no name can reach the item; the empty string keeps try_register()
    // from sending.
    item->service_.clear();
    return;
  }
  const char* unique = g_dbus_connection_get_unique_name(bus);
  // Already known under the unique name, so registering again would add nothing.
  if (!unique || item->service_ == unique) return;
  item->service_ = unique;
  item->try_register();
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*,
                                             gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  item->watcher_present_ = true;
  ++item->generation_;
  item->try_register();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<StatusNotifierItem*>(self);
  const bool was_present = item->watcher_present_;
  item->watcher_present_ = false;
  // Outdates calls still in flight. Only equality is tested later, so counting the first report
  // too does no harm.
  ++item->generation_;
  if (!was_present) return;  // the first report when no watcher ran at all
  debug_log("tray: the StatusNotifier watcher went away");
  // The handler hears of a loss only if the item was shown. service_ stays, so the next watcher
  // can be given the name as soon as it appears.
  if (item->registered_) item->set_registered(false);
}

void StatusNotifierItem::on_register_reply(GObject* bus, GAsyncResult* result, gpointer data) {
  // Takes the record over first, so that each return below frees it.
  std::unique_ptr<RegisterCall> call(static_cast<RegisterCall*>(data));
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
  GErrorPtr error(raw_error);
  // Cancelled means the item is gone: touch nothing.
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  StatusNotifierItem* item = call->item;
  // A call sent at generation 1 is answered after the watcher went (2) and came back (3): 1 is not
  // 3, so the reply is dropped and the call sent at 3 decides.
  if (call->generation != item->generation_) return;
  if (error) {
    debug_log(std::string("tray: the StatusNotifier watcher refused the icon: ") + error->message);
    item->set_registered(false);
    return;
  }
  debug_log("tray: registered with the StatusNotifier watcher as " + item->service_);
  item->set_registered(true);
}

// Gives the caller a reference to hand on: new variants are floating and GDBus takes them over.
// Null means the name is unknown.
GVariant* StatusNotifierItem::property(const char* name) const {
  const std::string_view property(name);
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(id_.c_str());
  if (property == "Title") return g_variant_new_string(title_.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconName") return g_variant_new_string("");
  // This variant is kept and no longer floating. GDBus drops one reference after use, so without
  // the extra one the item would lose its own.
  if (property == "IconPixmap") return g_variant_ref(pixmaps_.get());
  if (property == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), title_.c_str(), "");
  if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (property == "Menu") return g_variant_new_object_path(kNoMenu);
  return nullptr;
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*,
                                              const char*, const char* name, GError** error,
                                              gpointer self) {
  // GDBus expects an error to be set whenever the value is null.
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(name);
  if (!value)
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
  return value;
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                        const char* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->on_method(method, parameters, invocation);
}

// Each path answers the invocation exactly once; returning a value also gives up the invocation,
// so it must not be used afterwards.
void StatusNotifierItem::on_method(const char* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation) {
  const std::string_view name(method);
  TrayClick click;
  if (name == "Activate")
    click.button = TrayButton::left;
  else if (name == "ContextMenu")
    click.button = TrayButton::right;
  else if (name == "SecondaryActivate")
    click.button = TrayButton::middle;
  else {
    // Scroll: nothing to do, but the host still gets its answer.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  gint32 x = 0, y = 0;
  // GDBus has checked the arguments against the interface description, where all three click
  // methods take two int32 values, so this format fits.
  g_variant_get(parameters, "(ii)", &x, &y);
  click.x = x;
  click.y = y;
  // Answer first: the host waits for the reply, and the click may open windows.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (!on_click_) return;
  // The caller is GLib's C code, which an exception must not unwind through, so whatever the
  // handler throws ends here in the log.
  try {
    on_click_(click);
  } catch (const std::exception& e) {
    debug_log(std::string("tray: click handler failed: ") + e.what());
  } catch (...) {
    debug_log("tray: click handler failed");
  }
}

}  // namespace ql::platform
