#pragma once
// The one web context shared by every window: one persistent data manager (so local storage
// is shared by all windows and survives restarts) and the program's own page origin.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/config.hpp"
#include "app/page_key.hpp"
#include "app/web_storage.hpp"
#include "core/gobject_ptr.hpp"
#include "core/once_gate.hpp"

namespace ql::host {

class WebContext {
 public:
  // sandboxed: whether WebKit's web processes run in their sandbox. inspector_enabled: whether
  // WebKit's inspector is open for this run. page_keys: the lookup of the keys the pages
  // protect their secrets with (none found: they keep secrets out of storage).
  // page_font_folder: the folder of the pages' fontconfig file (core/page_fonts.hpp), which
  // the sandboxed web processes must be able to read.
  WebContext(const AppConfig& config, bool sandboxed, bool inspector_enabled,
             std::shared_ptr<PageKeysLookup> page_keys,
             const std::optional<std::filesystem::path>& page_font_folder);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  const AppConfig& config() const { return config_; }
  // No page loads before its keys are known: the windows ask here (on the loop thread).
  PageKeysLookup& page_keys() const { return *page_keys_; }
  // The other windows' pages load once the main page has loaded (or after a bound), so the
  // one web process they share works on the main page alone until its first paint.
  OnceGate& main_page_loaded() { return main_page_loaded_; }
  // What the check of the web storage found before the first page started.
  const StorageStart& storage_start() const { return storage_start_; }
  // WebKit's inspector is open for this run (the no-sandbox mode with a debugging port): the
  // pages keep WebKit's developer extras and its whole context menu.
  bool inspector_enabled() const { return inspector_enabled_; }

  // quorlin://localhost/<page>
  std::string page_uri(const std::string& page) const;
  // True when uri lies inside our own origin.
  bool is_own_uri(const char* uri) const;

  // Folder of the persistent web data (local storage and the rest).
  static std::string data_folder(const AppConfig& config);

 private:
  const AppConfig& config_;
  std::shared_ptr<PageKeysLookup> page_keys_;
  StorageStart storage_start_;
  bool inspector_enabled_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
  OnceGate main_page_loaded_;
  guint main_page_bound_ = 0;
};

}  // namespace ql::host
