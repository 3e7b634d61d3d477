#pragma once
// Puts a page's own scripts and style sheets into its markup. Each file a page names costs
// the page a request to the program's scheme handler, answered on the UI thread, and the
// parser waits for each script and style sheet in turn: for the main page's 28 scripts that
// was most of its boot. Inlined, a page arrives whole in one response.
#include <functional>
#include <string>
#include <string_view>

namespace ql::embed {

// The content of the asset with that key ("/main/app.js"), or nullptr when there is none.
using AssetLookup = std::function<const std::string*(std::string_view key)>;

// The key a reference in a page resolves to ("main/app.js" in "/index.html" gives
// "/main/app.js"); empty when it leaves the asset tree or names another origin, a query or a
// fragment.
std::string resolve_asset_key(std::string_view page_key, std::string_view reference);

// The page with every <script src> and <link rel="stylesheet"> that can move into the
// markup unchanged in meaning replaced by an inline <script> (keeping its other attributes,
// so document.currentScript still tells a script its data-* values) or an inline <style>
// carrying the style nonce placeholder. Left as they are: references that do not resolve to
// an asset; scripts with attributes other than src and data-* (async, defer and type change
// how a script runs); style sheets with other attributes (media, title) or with url() or
// @import references, which resolve against the sheet's own address; texts that would end or
// change the element they are put in ("</script", "<!--" and "<script" in a script,
// "</style" in a sheet). Line breaks come out normalised, as a browser reads them.
std::string inline_page_resources(std::string_view page_key, std::string_view html,
                                  const AssetLookup& lookup);

}  // namespace ql::embed
