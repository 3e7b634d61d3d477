#pragma once
// The tray icon on an X11 desktop: StatusNotifierItem over the session bus, XEmbed beside it.
#include <memory>

#include "core/result.hpp"
#include "platform/tray.hpp"

namespace ql::platform {

Result<std::unique_ptr<Tray>> create_tray(const TrayOptions& options, Tray::ClickHandler on_click);

}  // namespace ql::platform
