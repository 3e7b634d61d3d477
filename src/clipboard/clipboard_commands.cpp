/*
 * Binds the clipboard commands and two actions to the application's clipboard, its stored settings
 * and the capture gate. Most handlers answer at once with null or an error text. Reading the
 * clipboard answers later through its reply, and a capture is only started here, its text going
 * out as an event.
 */
#include "clipboard/clipboard_commands.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "app/actions.hpp"
#include "clipboard/capture.hpp"
#include "clipboard/clipboard_watcher.hpp"
#include "core/base64.hpp"
#include "core/concat.hpp"

namespace ql {
namespace {

constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";
// The pages send screenshots of a few megabytes; far longer text is refused before decoding.
constexpr std::size_t kMaxImageBase64Bytes = 64u << 20;

std::string read_failure_text(platform::ClipboardReadError error) {
  switch (error) {
    case platform::ClipboardReadError::no_text:
      return "剪贴板中没有文本";
    case platform::ClipboardReadError::no_answer:
      return "读取剪贴板超时: 持有剪贴板的程序没有应答";
    case platform::ClipboardReadError::no_display:
      break;
  }
  return "无法打开剪贴板: 没有显示连接";
}

}  // namespace

// The callback keeps its own copy of the reply, since the answer may come after this function has
// returned.
void read_clipboard(App& app, const Reply& reply) {
  app.desktop().clipboard().request_text(
      [reply](Result<std::string, platform::ClipboardReadError> text) {
        if (text) {
          reply.resolve(json(text.value()));
        } else {
          reply.reject(read_failure_text(text.error()));
        }
      });
}

Result<json> copy_text(App& app, const std::string& text) {
  // Stored first: the watcher may see the change before the write returns.
  (void)app.state().self_written_clip.set(text);
  // The mark set above stays in place when this write fails; only the error is returned.
  auto written = app.desktop().clipboard().write_text(text);
  if (!written) return fail(concat("写入剪贴板失败: ", written.error().message));
  return json(nullptr);
}

Result<json> copy_image(App& app, const std::string& bytes_b64) {
  std::string_view data = bytes_b64;
  // The prefix is optional: bare Base64 passes unchanged, and the limit below counts the data
  // without it.
  if (data.substr(0, kPngDataUrlPrefix.size()) == kPngDataUrlPrefix)
    data.remove_prefix(kPngDataUrlPrefix.size());
  // The limit is 67108864 characters of Base64, which decode to at most 50331648 bytes, as four
  // characters carry three bytes.
  if (data.size() > kMaxImageBase64Bytes)
    return fail(concat("Base64 解码失败: the text is ", std::to_string(data.size()),
                       " bytes long, more than the ", std::to_string(kMaxImageBase64Bytes),
                       " allowed for an image"));
  auto bytes = base64_decode(data);
  if (!bytes) return fail(concat("Base64 解码失败: ", bytes.error().message));
  auto written = app.desktop().clipboard().write_image(bytes.value());
  if (!written) {
    const platform::ImageWriteError& error = written.error();
    // One call both decodes and writes the image; the stage tells the user which of the two
    // failed.
    const bool decoding = error.stage == platform::ImageWriteError::Stage::decode;
    return fail(concat(decoding ? "图片解码失败: " : "写入剪贴板图片失败: ", error.message));
  }
  return json(nullptr);
}

// An unknown or empty mode becomes "double_c", so a misspelt "Always" does not turn on translation
// of every copy.
std::string normalised_clip_mode(const std::string& mode) {
  if (mode == "off" || mode == "always" || mode == "double_c") return mode;
  return "double_c";
}

Result<json> set_clip_mode(App& app, const std::string& mode) {
  (void)app.state().clip_mode.set(normalised_clip_mode(mode));
  return json(nullptr);
}

// Writes the same setting as set_clip_mode, so switching on replaces "double_c" with "always", and
// switching off does not remember the earlier mode.
Result<json> set_clipboard_watch(App& app, bool on) {
  (void)app.state().clip_mode.set(on ? "always" : "off");
  return json(nullptr);
}

// Kept apart from the clip mode: neither setting changes the other.
Result<json> set_float_clip_watch(App& app, bool on) {
  app.state().float_clip_watch = on;
  return json(nullptr);
}

Result<void> add_clipboard_commands(CommandTable& table) {
  using arg::Bool;
  using arg::key;
  using arg::String;
  // The command and the action share one gate, so a page's request during a capture begun by the
  // action is dropped, and the other way round. Each lambda holds a share, which keeps the gate
  // alive as long as either is registered.
  auto gate = std::make_shared<CaptureGate>();
  auto capture = [gate](App& app) -> Result<json> {
    // Returns without waiting for the capture; the caller gets null even when the gate dropped the
    // request.
    start_capture(app, *gate);
    return json(nullptr);
  };
  QL_TRY(table.add({
      command("copy_text", Runs::loop, copy_text, key<String>("text")),
      command("copy_image", Runs::loop, copy_image, key<arg::ImageText>("bytesB64")),
      deferred_command("read_clipboard", Runs::loop, read_clipboard),
      command("set_clipboard_watch", Runs::loop, set_clipboard_watch, key<Bool>("on")),
      command("set_clip_mode", Runs::loop, set_clip_mode, key<String>("mode")),
      command("set_float_clip_watch", Runs::loop, set_float_clip_watch, key<Bool>("on")),
      command("capture_text", Runs::loop, capture),
  }));
  QL_TRY(table.add_action(kCaptureTextAction, [gate](App& app) { start_capture(app, *gate); }));
  return table.add_action(kStartClipboardWatcherAction, start_clipboard_watcher);
}

}  // namespace ql
