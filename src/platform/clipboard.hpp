#pragma once
// The desktop's clipboard. Every call happens on the event-loop thread (threads hop there
// with a bounded wait).
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace ql::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // The clipboard's text; nullopt when it holds none.
  virtual std::optional<std::string> read_text() = 0;
  virtual Result<void> write_text(const std::string& text) = 0;
  // Offers a PNG image (the file's bytes).
  virtual Result<void> write_png(const std::string& png) = 0;
  // How often the clipboard's content changed hands since the program started.
  virtual std::uint64_t change_count() const = 0;
};

}  // namespace ql::platform
