/*
 * Each change runs through the trigger, then the own-write check and the filters, and only then is
 * a route chosen. The panel's switch is asked before the clip mode, so it can send a change even
 * when the mode is "off".
 */
#include "clipboard/clip_watch.hpp"

#include "clipboard/clip_text.hpp"
#include "core/utf8.hpp"

namespace ql {

ClipWatch::ClipWatch(std::string_view start_text) : trigger_(repair_utf8(start_text)) {}

ClipDecision ClipWatch::on_text_change(std::string_view raw_text, std::uint64_t now_ms,
                                       ClipContext& context) {
  std::string text = repair_utf8(raw_text);
  // Comes before every filter, so a text dropped below still counts as the previous change for the
  // next copy.
  const TriggerChange change = trigger_.observe(text, now_ms);
  if (change.ignored) return {};
  if (context.written_by_us(text)) return {};
  if (!passes_watch_filters(text)) return {};
  if (context.float_clip_watch() && change.fires() && context.float_is_target())
    return {ClipRoute::float_clipboard_changed, std::move(text)};
  const std::string mode = context.clip_mode();
  // A new text fires in "always" only; its repeat 300 ms later fires in both modes.
  const bool triggers =
      (mode == "double_c" && change.double_copy) || (mode == "always" && change.fires());
  if (!triggers) return {};
  if (context.float_is_target()) return {ClipRoute::float_translate_text, std::move(text)};
  return {ClipRoute::clipboard_changed, std::move(text)};
}

const char* clip_event_name(ClipRoute route) {
  switch (route) {
    case ClipRoute::float_clipboard_changed:
      return "float-clipboard-changed";
    case ClipRoute::float_translate_text:
      return "float-translate-text";
    case ClipRoute::clipboard_changed:
      return "clipboard-changed";
    case ClipRoute::none:
      break;
  }
  return "";
}

}  // namespace ql
