#pragma once
// The one web context shared by every window: one persistent data manager (so local storage
// is shared by all windows and survives restarts) and the program's own page origin.
#include <webkit2/webkit2.h>

#include <string>

#include "shell/config.hpp"
#include "shell/host/gobject_ptr.hpp"

namespace ql::host {

class WebContext {
 public:
  // sandboxed: whether WebKit's web processes run in their sandbox.
  WebContext(const AppConfig& config, bool sandboxed);
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_.get(); }
  const AppConfig& config() const { return config_; }

  // quorlin://localhost/<page>
  std::string page_uri(const std::string& page) const;
  // True when uri lies inside our own origin.
  bool is_own_uri(const char* uri) const;

  // Folder of the persistent web data (local storage and the rest).
  static std::string data_folder(const AppConfig& config);

 private:
  const AppConfig& config_;
  GObjectPtr<WebKitWebsiteDataManager> data_manager_;
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace ql::host
