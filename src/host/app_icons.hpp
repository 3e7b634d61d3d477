#pragma once

namespace ql::host {

// Makes the embedded application icons (16 to 256 px) the default icon of every window.
void install_app_icons();

}  // namespace ql::host
