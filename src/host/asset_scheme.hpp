#pragma once
#include <webkit2/webkit2.h>

#include "app/config.hpp"

namespace ql::host {

// Serves the embedded pages under the program's own scheme, each HTML page with its
// content security policy (inline-script hashes, a fresh style nonce) as a response header.
void register_asset_scheme(WebKitWebContext* context, const AppConfig& config);

}  // namespace ql::host
