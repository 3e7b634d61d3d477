#pragma once
// The desktop's clipboard. Every call happens on the event-loop thread (threads hop there
// with a bounded wait).
#include <cstdint>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace ql::platform {

struct ImageWriteError {
  enum class Stage { decode, write };
  Stage stage = Stage::decode;
  std::string message;  // the decoder's or the clipboard's own text
};

// Why a read of the clipboard's text gave none.
enum class ClipboardReadError {
  no_text,     // empty, or it holds no text (an image only)
  no_answer,   // its owner did not send the text within kClipboardAnswerBoundMs
  no_display,  // there is no clipboard to read
};

using ClipboardTextReceiver = std::function<void(Result<std::string, ClipboardReadError>)>;

// How long a read waits for the clipboard's owner: another program may hold the clipboard
// and never answer.
inline constexpr unsigned kClipboardAnswerBoundMs = 1000;

// The largest image write_image decodes, in pixels: an image's header declares its size, and
// a small file may declare gigabytes of pixels.
inline constexpr std::uint64_t kMaxClipboardImagePixels = 8192ull * 8192ull;

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Asks for the clipboard's text and returns without waiting for it: `receive` runs on the
  // event-loop thread exactly once, with the text or with why there is none (at the latest
  // when the owner's time is up). It may run before this returns when the program itself
  // owns the clipboard.
  virtual void request_text(ClipboardTextReceiver receive) = 0;
  virtual Result<void> write_text(const std::string& text) = 0;
  // Offers the image an encoded file holds (any format the desktop decodes, told by its
  // bytes) as 8-bit RGBA pixels. An image of more than kMaxClipboardImagePixels is refused at
  // the decode stage before its pixels are allocated.
  virtual Result<void, ImageWriteError> write_image(const std::string& encoded) = 0;
  // How often the clipboard's content changed hands since the program started.
  virtual std::uint64_t change_count() const = 0;
};

}  // namespace ql::platform
