#pragma once
// Text selected in another program, read without touching the clipboard where the desktop
// allows it. Calls happen on the event-loop thread.
#include <optional>
#include <string>

namespace ql::platform {

class Selection {
 public:
  virtual ~Selection() = default;
  // The selected text; nullopt when nothing is selected or it is no text.
  virtual std::optional<std::string> read_selected_text() = 0;
};

}  // namespace ql::platform
