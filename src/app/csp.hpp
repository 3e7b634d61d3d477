#pragma once
// The content security policy sent with every page, as a response header.
#include <string>
#include <string_view>

#include "app/config.hpp"

namespace ql {

// Marker in the pages' markup (<style nonce="__QL_STYLE_NONCE__">) that is replaced with a
// fresh nonce each time a page is served.
inline constexpr std::string_view kStyleNoncePlaceholder = "__QL_STYLE_NONCE__";

// The base policy of the configuration with the page's inline-script hashes added to
// script-src and 'nonce-<nonce>' to style-src.
std::string page_csp(const AppConfig& config, std::string_view inline_script_hashes,
                     std::string_view style_nonce);

// A fresh random nonce (base64 of 16 random bytes).
std::string new_style_nonce();

// The page's markup with every placeholder replaced by the nonce.
std::string apply_style_nonce(std::string markup, std::string_view nonce);

}  // namespace ql
