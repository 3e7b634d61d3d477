#pragma once
// The tray icon in an XEmbed system tray (GtkStatusIcon), for desktops whose panel has no
// StatusNotifier host. It docks whenever a tray manager runs, also one that starts later.
#include <functional>
#include <memory>
#include <string>

#include "core/gobject_ptr.hpp"
#include "platform/tray.hpp"
#include "platform/x11/tray_icons.hpp"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GdkEventButton GdkEventButton;

namespace ql::platform {

// Whether an XEmbed tray manager owns the screen's system-tray selection right now.
bool xembed_tray_manager_running();

class XembedTrayIcon {
 public:
  using ClickHandler = std::function<void(const TrayClick&)>;

  XembedTrayIcon(GdkPixbuf* image, const std::string& tooltip, bool visible, ClickHandler on_click);
  ~XembedTrayIcon();
  XembedTrayIcon(const XembedTrayIcon&) = delete;
  XembedTrayIcon& operator=(const XembedTrayIcon&) = delete;

  void set_visible(bool visible);
  bool embedded() const;

 private:
  static int on_button(GtkStatusIcon*, GdkEventButton* event, void* self);
  static void on_embedded_changed(GtkStatusIcon*, void* spec, void* self);

  GObjectPtr<GtkStatusIcon> icon_;
  ClickHandler on_click_;
};

}  // namespace ql::platform
