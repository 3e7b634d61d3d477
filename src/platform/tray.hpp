#pragma once
// The tray icon: a StatusNotifierItem over D-Bus where a StatusNotifier host runs (left
// click = Activate, right click = ContextMenu at the pointer), else an XEmbed icon where a
// system-tray manager runs. Everything runs on the event-loop thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/icons.hpp"

namespace ql::platform {

enum class TrayButton { left, right, middle };

struct TrayClick {
  TrayButton button = TrayButton::left;
  bool released = true;  // only releases count as clicks
  int x = 0, y = 0;      // pointer position, physical pixels (0 when the host gives none)
};

struct TrayOptions {
  std::string id;       // "tray"
  std::string tooltip;  // "岚栖 Quorlin"
  std::vector<IconImage> icons;
};

class Tray {
 public:
  using ClickHandler = std::function<void(const TrayClick&)>;

  virtual ~Tray() = default;
  // "status-notifier", "xembed", or "none" while no host shows it.
  virtual std::string kind() const = 0;
};

}  // namespace ql::platform
