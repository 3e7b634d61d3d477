#include "app/pending_commands.hpp"

#include "app/record_reader.hpp"
#include "core/concat.hpp"

namespace ql {
namespace {

using arg::Bool;
using arg::key;
using arg::Number;
using arg::Optional;
using arg::String;
using arg::Value;

template <typename... K>
CommandEntry not_built_yet(const char* name, Runs runs, arg::Arg<K>... declared) {
  return command(
      name, runs,
      [name](App&, const auto&...) -> Result<json> { return fail(not_available_text(name)); },
      declared...);
}

}  // namespace

std::string not_available_text(std::string_view command) {
  return concat("该功能尚未提供：", command);
}

Result<json> read_shot_rect(const json& value) {
  QL_TRY(expect_object_or_array(value, "struct ShotRect"));
  return value;
}

Result<void> add_pending_commands(CommandTable& table) {
  using ShotRect = arg::Record<json, read_shot_rect>;
  return table.add({
      not_built_yet("cloud_fetch", Runs::task, key<String>("url"), key<Optional<String>>("method"),
                    key<Optional<String>>("token"), key<Optional<Value>>("body")),
      not_built_yet("check_app_update", Runs::task, key<Optional<String>>("base")),
      not_built_yet("shot_region", Runs::task, key<ShotRect>("rect")),
      not_built_yet("shot_start", Runs::loop),
      not_built_yet("shot_cancel", Runs::loop),
      not_built_yet("hide_inplace", Runs::loop),
      not_built_yet("open_in_main", Runs::loop, key<Optional<String>>("text"),
                    key<Optional<String>>("image")),
      not_built_yet("copy_text", Runs::loop, key<String>("text")),
      not_built_yet("copy_image", Runs::loop, key<String>("bytesB64")),
      not_built_yet("read_clipboard", Runs::loop),
      not_built_yet("set_clipboard_watch", Runs::loop, key<Bool>("on")),
      not_built_yet("set_clip_mode", Runs::loop, key<String>("mode")),
      not_built_yet("set_float_clip_watch", Runs::loop, key<Bool>("on")),
      not_built_yet("capture_text", Runs::loop),
      not_built_yet("show_float_menu", Runs::loop),
      not_built_yet("float_menu_action", Runs::loop, key<String>("action")),
  });
}

}  // namespace ql
