#pragma once
// What the clipboard watcher does with one observed text change: the trigger rule, the
// program's own writes, the filters, the panel's auto-translate switch and the clip mode.
// Pure apart from what its context answers, so that tests drive it with a fake clock.
#include <cstdint>
#include <optional>
#include <string>

#include "clipboard/clip_trigger.hpp"

namespace ql {

// What the watcher consults, at the moment it needs it.
class ClipContext {
 public:
  virtual ~ClipContext() = default;
  virtual bool written_by_us(const std::string& text) = 0;  // false when unknown
  virtual bool float_clip_watch() = 0;
  virtual std::string clip_mode() = 0;
  // Whether the floating panel is where translations go now (event_target_window).
  virtual bool float_is_target() = 0;
};

// Where a change goes; the payload is the text as read (repaired to UTF-8, not trimmed).
enum class ClipRoute { none, float_clipboard_changed, float_translate_text, clipboard_changed };

struct ClipDecision {
  ClipRoute route = ClipRoute::none;
  std::string text;
};

class ClipWatch {
 public:
  explicit ClipWatch(std::string_view start_text);
  // A text change seen at `now_ms`, its bytes as the clipboard gave them.
  ClipDecision on_text_change(std::string_view raw_text, std::uint64_t now_ms,
                              ClipContext& context);

 private:
  ClipTrigger trigger_;
};

// The event a route is sent as.
const char* clip_event_name(ClipRoute route);

}  // namespace ql
