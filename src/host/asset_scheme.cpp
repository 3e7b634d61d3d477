/*
 * Answers page requests on the program's own scheme from embedded assets. Registration splits the
 * configured origin into scheme and host and gives WebKit a heap record, which the destroy
 * callback deletes. Each request then goes through a host check, an asset lookup and
 * decompression; a failure at one of these steps is answered with an empty 404 or 500, so the
 * request never stays open. HTML also gets a nonce and a policy made for that one response.
 */
#include "host/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "app/assets.hpp"
#include "app/csp.hpp"
#include "core/debug_log.hpp"
#include "core/gobject_ptr.hpp"

namespace ql::host {
namespace {

// The config is only pointed at, so it must outlive the scheme's registration.
struct SchemeData {
  const AppConfig* config;
  std::string host;
};

void finish_with_bytes(WebKitURISchemeRequest* request, int status, const char* reason,
                       std::string body, const char* mime, const std::string& csp) {
  const gsize size = body.size();
  // The stream may be read after this function has returned and body is gone, so it gets a copy
  // that GLib owns.
  const GBytesPtr bytes(g_bytes_new_take(g_memdup2(body.data(), size), size));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response.get(), mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list replaces the response's own, so the type is repeated here.
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  const char* uri_text = webkit_uri_scheme_request_get_uri(request);
  const GUriPtr uri(g_uri_parse(uri_text, G_URI_FLAGS_NONE, nullptr));
  if (!uri || !g_uri_get_host(uri.get()) || data->host != g_uri_get_host(uri.get())) {
    finish_with_bytes(request, 404, "Not Found", "", "text/plain", "");
    return;
  }
  std::string path = g_uri_get_path(uri.get());
  if (path.empty() || path == "/") path = "/index.html";

  const EmbeddedAsset* asset = find_asset(path);
  if (!asset) {
    finish_with_bytes(request, 404, "Not Found", "", "text/plain", "");
    return;
  }
  auto bytes = decompress_asset(*asset);
  if (!bytes) {
    debug_log("assets: damaged entry " + path);
    finish_with_bytes(request, 500, "Internal Server Error", "", "text/plain", "");
    return;
  }
  std::string mime(asset->mime);
  std::string csp;
  // A prefix test, so a type with parameters such as "text/html; charset=utf-8" counts as HTML
  // too.
  if (mime.rfind("text/html", 0) == 0) {
    // The same nonce must go into the markup and the header, or the page's styles would not match
    // its policy.
    const std::string nonce = new_style_nonce();
    *bytes = apply_style_nonce(std::move(*bytes), nonce);
    csp = page_csp(*data->config, asset->inline_script_csp, nonce);
  }
  finish_with_bytes(request, 200, "OK", std::move(*bytes), mime.c_str(), csp);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AppConfig& config) {
  const std::string& origin = config.origin;  // scheme://host
  const auto colon = origin.find("://");
  auto* data = new SchemeData{&config, origin.substr(colon + 3)};
  webkit_web_context_register_uri_scheme(context, origin.substr(0, colon).c_str(), serve, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
}

}  // namespace ql::host
