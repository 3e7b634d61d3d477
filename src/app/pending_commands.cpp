#include "app/pending_commands.hpp"

namespace ql {

std::string not_available_text(std::string_view command) {
  std::string text = "该功能尚未提供：";
  text += command;
  return text;
}

Result<json> read_shot_rect(const json& value) {
  if (!value.is_object() && !value.is_array()) {
    return fail(invalid_type_text(value, "struct ShotRect"));
  }
  return value;
}

Result<json> cloud_fetch(App&, const std::string&, const std::optional<std::string>&,
                         const std::optional<std::string>&, const std::optional<json>&) {
  return fail(not_available_text("cloud_fetch"));
}

Result<json> check_app_update(App&, const std::optional<std::string>&) {
  return fail(not_available_text("check_app_update"));
}

Result<json> shot_region(App&, const json&) {
  return fail(not_available_text("shot_region"));
}

Result<json> shot_start(App&) {
  return fail(not_available_text("shot_start"));
}

Result<json> shot_cancel(App&) {
  return fail(not_available_text("shot_cancel"));
}

Result<json> hide_inplace(App&) {
  return fail(not_available_text("hide_inplace"));
}

Result<json> open_in_main(App&, const std::optional<std::string>&,
                          const std::optional<std::string>&) {
  return fail(not_available_text("open_in_main"));
}

Result<json> copy_text(App&, const std::string&) {
  return fail(not_available_text("copy_text"));
}

Result<json> copy_image(App&, const std::string&) {
  return fail(not_available_text("copy_image"));
}

Result<json> read_clipboard(App&) {
  return fail(not_available_text("read_clipboard"));
}

Result<json> set_clipboard_watch(App&, bool) {
  return fail(not_available_text("set_clipboard_watch"));
}

Result<json> set_clip_mode(App&, const std::string&) {
  return fail(not_available_text("set_clip_mode"));
}

Result<json> set_float_clip_watch(App&, bool) {
  return fail(not_available_text("set_float_clip_watch"));
}

Result<json> capture_text(App&) {
  return fail(not_available_text("capture_text"));
}

Result<json> open_float(App&) {
  return fail(not_available_text("open_float"));
}

Result<json> close_float(App&) {
  return fail(not_available_text("close_float"));
}

Result<json> set_float_mode(App&, const std::string&, std::optional<double>) {
  return fail(not_available_text("set_float_mode"));
}

Result<json> get_float_dock_info(App&) {
  return fail(not_available_text("get_float_dock_info"));
}

Result<json> show_float_menu(App&) {
  return fail(not_available_text("show_float_menu"));
}

Result<json> float_menu_action(App&, const std::string&) {
  return fail(not_available_text("float_menu_action"));
}

}  // namespace ql
