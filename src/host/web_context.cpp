#include "host/web_context.hpp"

#include <glib/gstdio.h>

#include "host/asset_scheme.hpp"

namespace ql::host {
namespace {

// A main page that never finishes its load (a slow secret store, a page that hangs) holds
// the other pages no longer than this.
constexpr guint kMainPageLoadBoundMs = 3000;

std::string make_private_folder(const std::string& path) {
  g_mkdir_with_parents(path.c_str(), 0700);
  return path;
}

}  // namespace

std::string WebContext::data_folder(const AppConfig& config) {
  return web_data_folder(config).string();
}

WebContext::WebContext(const AppConfig& config, bool sandboxed, bool inspector_enabled,
                       std::shared_ptr<PageKeysLookup> page_keys,
                       const std::optional<std::filesystem::path>& page_font_folder)
    : config_(config), page_keys_(std::move(page_keys)), inspector_enabled_(inspector_enabled) {
  GCharPtr cache(
      g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), "webkit", nullptr));
  std::string data_dir = make_private_folder(data_folder(config));
  // Before WebKit opens the storage: a file it cannot read it would drop and start afresh.
  storage_start_ = check_web_storage_at_start(data_dir, std::chrono::system_clock::now());
  std::string cache_dir = make_private_folder(cache.get());
  data_manager_ = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_ = adopt(webkit_web_context_new_with_website_data_manager(data_manager_.get()));
  webkit_web_context_set_sandbox_enabled(context_.get(), sandboxed);
  // FONTCONFIG_FILE names a file there; a web process that could not read it would have no
  // fonts at all. (WebKit 2.50 lends its sandbox the whole cache folder; that may change.)
  if (sandboxed && page_font_folder)
    webkit_web_context_add_path_to_sandbox(context_.get(), page_font_folder->c_str(), TRUE);
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme = config.origin.substr(0, config.origin.find(':'));
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // Secure so pages get crypto.subtle; CORS-enabled so pages can fetch their own files.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  register_asset_scheme(context_.get(), config);
  main_page_bound_ = g_timeout_add(
      kMainPageLoadBoundMs,
      +[](gpointer self) -> gboolean {
        auto* context = static_cast<WebContext*>(self);
        context->main_page_bound_ = 0;
        context->main_page_loaded_.open();
        return G_SOURCE_REMOVE;
      },
      this);
}

WebContext::~WebContext() {
  if (main_page_bound_) g_source_remove(main_page_bound_);
}

std::string WebContext::page_uri(const std::string& page) const {
  return config_.origin + "/" + page;
}

bool WebContext::is_own_uri(const char* uri) const {
  if (!uri) return false;
  const std::string prefix = config_.origin + "/";
  return std::string_view(uri).substr(0, prefix.size()) == prefix;
}

}  // namespace ql::host
