#include "platform/x11/x11_tray.hpp"

#include <gdk/gdkx.h>
#include <gio/gio.h>

#include "core/debug_log.hpp"
#include "core/gobject_ptr.hpp"
#include "platform/x11/session_bus.hpp"
#include "platform/x11/tray_icons.hpp"
#include "platform/x11/tray_sni.hpp"
#include "platform/x11/tray_xembed.hpp"

namespace ql::platform {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr int kNameQueryTimeoutMs = 2000;

using BusPtr = GObjectPtr<GDBusConnection>;

Result<BusPtr> session_bus() {
  if (!x11::session_bus_configured())
    return fail("neither DBUS_SESSION_BUS_ADDRESS nor $XDG_RUNTIME_DIR/bus is there");
  GError* error = nullptr;
  BusPtr bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  GErrorPtr failure(error);
  if (!bus) return fail(failure ? failure->message : "unknown error");
  return bus;
}

// Asked once at creation, so the XEmbed icon does not flash up on desktops that show the
// StatusNotifier one a moment later.
bool watcher_running(GDBusConnection* bus) {
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      kNameQueryTimeoutMs, nullptr, nullptr));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

// The StatusNotifier item is preferred; the XEmbed icon stands in while no watcher has
// accepted it, so a panel restart or a change of panel never leaves two icons or none.
class DesktopTray final : public Tray {
 public:
  std::string kind() const override {
    if (status_notifier_ && status_notifier_->registered()) return "status-notifier";
    if (xembed_ && xembed_->embedded()) return "xembed";
    return "none";
  }

  void show_xembed(bool visible) {
    if (xembed_) xembed_->set_visible(visible);
  }

  // Destroyed in reverse order: the item, whose callbacks reach the XEmbed icon, goes first.
  std::unique_ptr<XembedTrayIcon> xembed_;
  std::unique_ptr<StatusNotifierItem> status_notifier_;
};

}  // namespace

Result<std::unique_ptr<Tray>> create_tray(const TrayOptions& options,
                                          std::function<void(const TrayClick&)> on_click) {
  const std::vector<PixbufPtr> images = decode_tray_icons(options.icons);
  auto tray = std::make_unique<DesktopTray>();
  DesktopTray* self = tray.get();

  Result<BusPtr> bus = session_bus();
  bool watcher = false;
  std::string bus_problem;
  if (bus) {
    watcher = watcher_running(bus.value().get());
    auto item =
        StatusNotifierItem::create(bus.value().get(), options, status_notifier_pixmaps(images),
                                   on_click, [self](bool shown) { self->show_xembed(!shown); });
    if (item)
      tray->status_notifier_ = std::move(item).value();
    else
      bus_problem = item.error().message;
  } else {
    bus_problem = "no session bus: " + bus.error().message;
  }

  GdkDisplay* display = gdk_display_get_default();
  const bool x11 = display && GDK_IS_X11_DISPLAY(display);
  const bool manager = x11 && xembed_tray_manager_running();
  if (!tray->status_notifier_ && !manager) return fail(bus_problem + "; and no X system tray runs");
  if (x11)
    tray->xembed_ =
        std::make_unique<XembedTrayIcon>(xembed_image(images), options.tooltip,
                                         !(watcher && tray->status_notifier_), std::move(on_click));

  if (!bus_problem.empty()) debug_log("tray: " + bus_problem + "; using the X system tray");
  if (!watcher && !manager)
    debug_log(
        "tray: no tray host runs; the icon appears when a StatusNotifier or X system tray starts");
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace ql::platform
