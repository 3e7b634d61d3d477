#pragma once
// The desktop's clipboard. Every call happens on the event-loop thread (threads hop there
// with a bounded wait).
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace ql::platform {

struct ImageWriteError {
  enum class Stage { decode, write };
  Stage stage = Stage::decode;
  std::string message;  // the decoder's or the clipboard's own text
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // The clipboard's text; nullopt when it holds none.
  virtual std::optional<std::string> read_text() = 0;
  virtual Result<void> write_text(const std::string& text) = 0;
  // Offers the image an encoded file holds (any format the desktop decodes, told by its
  // bytes) as 8-bit RGBA pixels.
  virtual Result<void, ImageWriteError> write_image(const std::string& encoded) = 0;
  // How often the clipboard's content changed hands since the program started.
  virtual std::uint64_t change_count() const = 0;
};

}  // namespace ql::platform
