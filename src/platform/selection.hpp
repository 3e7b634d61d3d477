#pragma once
// The desktop's selections as a worker thread reads them, over a connection of the reader's
// own: the event-loop thread may own the clipboard, and a read there would wait on itself.
// A reader belongs to the thread that opened it.
#include <cstdint>
#include <optional>
#include <string>

namespace ql::platform {

class SelectionReader {
 public:
  virtual ~SelectionReader() = default;

  // How often the clipboard changed hands since the reader was opened. Never waits.
  virtual std::uint64_t clipboard_changes() = 0;
  // The clipboard's text; nullopt when it holds none, it is too large, or its owner does not
  // answer within about a second. Bytes as the owner sent them (not checked as UTF-8).
  virtual std::optional<std::string> clipboard_text() = 0;
  // The text selected anywhere on the desktop, on the same terms.
  virtual std::optional<std::string> selected_text() = 0;
};

}  // namespace ql::platform
