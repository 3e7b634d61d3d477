#pragma once
// The desktop's URL handler: xdg-open, else GIO's default handler for the scheme.
#include "platform/browser.hpp"

namespace ql::platform {

class XdgBrowser final : public Browser {
 public:
  bool open(const std::string& checked_url) override;
};

}  // namespace ql::platform
