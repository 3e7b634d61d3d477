/*
 * Turns a command name sent by a page into a call of its native body and decides where that body
 * runs. invoke_handler looks the name up in a compile-time table, then either runs the row's
 * function before returning or moves the call into a task. Most rows give run_command a body and
 * the readers for its arguments; net_translate and ocr_image take over the whole call instead.
 * Both routes run inside run_guarded. The table is constant, so a task can keep a pointer to its
 * row.
 */
#include "shell/router.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "ocr/ocr_command.hpp"
#include "shell/args.hpp"
#include "shell/autostart.hpp"
#include "shell/inplace_command.hpp"
#include "shell/links.hpp"
#include "shell/pending_commands.hpp"
#include "translate/net_translate.hpp"
#include "windows/quick_window.hpp"

namespace ql {
namespace {

// loop: runs to completion on the event-loop thread before invoke_handler returns.
// task: runs on app.tasks(); task_with_job also waits there for a job on app.blocking().
enum class Runs { loop, task, task_with_job };

// One row of the table. run is a plain function pointer, so the lambdas in the rows can capture
// nothing; the app and the call reach them as parameters, which lets the whole table be built at
// compile time.
struct Command {
  std::string_view name;
  Runs runs;
  void (*run)(App& app, CommandCall& call);  // reads the arguments, runs the body, answers
};

using arg::Bool;
using arg::key;
using arg::Number;
using arg::Optional;
using arg::Record;
using arg::String;
using arg::Value;
using ShotRectArg = Record<json, read_shot_rect>;

// Binds the application handle to a body so run_command only passes the arguments.
template <typename Body>
auto with_app(App& app, Body body) {
  // The body is copied but the app is held by reference, so the returned callable must not outlive
  // the app. The values read from the call follow the app in the order of their keys.
  return [&app, body](auto&&... values) { return body(app, values...); };
}

// Arguments are declared left to right exactly as the pages send them; the order decides
// which argument a refusal names when several are bad.
constexpr std::array<Command, 28> kCommands{{
    {"net_translate", Runs::task,
     [](App& app, CommandCall& call) { net_translate(app, std::move(call)); }},
    {"cloud_fetch", Runs::task,
     [](App& app, CommandCall& call) {
       // Keys are matched to the body's parameters by position, not by name. method and token use
       // the same reader type, so swapping them here would still compile and hand each value to
       // the wrong parameter.
       run_command(call, with_app(app, cloud_fetch), key<String>("url"),
                   key<Optional<String>>("method"), key<Optional<String>>("token"),
                   key<Optional<Value>>("body"));
     }},
    {"check_app_update", Runs::task,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, check_app_update), key<Optional<String>>("base"));
     }},
    {"ocr_image", Runs::task_with_job,
     [](App& app, CommandCall& call) { ocr_image(app, std::move(call)); }},
    {"shot_region", Runs::task_with_job,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, shot_region), key<ShotRectArg>("rect"));
     }},
    {"shot_start", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, shot_start)); }},
    {"shot_cancel", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, shot_cancel)); }},
    {"hide_inplace", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, hide_inplace)); }},
    {"get_inplace_state", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, get_inplace_state)); }},
    {"open_in_main", Runs::loop,
     [](App& app, CommandCall& call) {
       // text and image share a reader type as well: their order here must stay that of
       // open_in_main's parameters.
       run_command(call, with_app(app, open_in_main), key<Optional<String>>("text"),
                   key<Optional<String>>("image"));
     }},
    {"copy_text", Runs::loop,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, copy_text), key<String>("text"));
     }},
    {"copy_image", Runs::loop,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, copy_image), key<String>("bytesB64"));
     }},
    {"read_clipboard", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, read_clipboard)); }},
    {"set_clipboard_watch", Runs::loop,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, set_clipboard_watch), key<Bool>("on"));
     }},
    {"set_clip_mode", Runs::loop,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, set_clip_mode), key<String>("mode"));
     }},
    {"set_float_clip_watch", Runs::loop,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, set_float_clip_watch), key<Bool>("on"));
     }},
    {"capture_text", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, capture_text)); }},
    {"hide_quick", Runs::loop,
     [](App& app, CommandCall& call) {
       // This body needs the window the call came from. with_app forwards only the app and the
       // values read from the arguments, so the lambda takes the window from the call itself.
       run_command(call, [&app, &call] { return hide_quick(app, call.window); });
     }},
    {"toggle_quick_cmd", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, toggle_quick_cmd)); }},
    {"open_float", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, open_float)); }},
    {"close_float", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, close_float)); }},
    {"set_float_mode", Runs::loop,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, set_float_mode), key<String>("mode"),
                   key<Optional<Number>>("size"));
     }},
    {"get_float_dock_info", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, get_float_dock_info)); }},
    {"show_float_menu", Runs::loop,
     [](App& app, CommandCall& call) { run_command(call, with_app(app, show_float_menu)); }},
    {"float_menu_action", Runs::loop,
     [](App& app, CommandCall& call) {
       run_command(call, with_app(app, float_menu_action), key<String>("action"));
     }},
    {"set_autostart", Runs::loop,
     [](App&, CommandCall& call) { run_command(call, set_autostart, key<Bool>("enabled")); }},
    {"get_autostart", Runs::loop,
     [](App&, CommandCall& call) { run_command(call, get_autostart); }},
    {"open_url", Runs::loop,
     [](App&, CommandCall& call) { run_command(call, open_url, key<String>("url")); }},
}};

// Derived from kCommands at compile time, so adding or removing a row changes the list of names
// with it. The array has static storage, which lets command_names hand out a view of it.
constexpr std::array<std::string_view, kCommands.size()> kNames = [] {
  std::array<std::string_view, kCommands.size()> names{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
  return names;
}();

// Exact, case-sensitive comparison in table order: "Open_url" does not find "open_url", and if a
// name were listed twice the first row would win. The pointer refers to the constant table and
// stays valid for a task that runs later.
const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

bool invoke_handler(App& app, CommandCall call) {
  const Command* command = find_command(call.name);
  // No body runs for an unknown name. The call was passed by value, so the caller must keep
  // whatever it needs to send the refusal.
  if (command == nullptr) return false;

  // Only loop is told apart here; task and task_with_job take the same path below.
  if (command->runs == Runs::loop) {
    // The body runs before this function returns, so references to the local call are enough. A
    // slow body in a loop row would hold up the event loop for that long.
    run_guarded(call, [&] { command->run(app, call); });
    return true;
  }
  // Nothing waits for or cancels the task; it answers the call when its body ends.
  app.tasks().post([&app, command, call = std::move(call)]() mutable {
    // The task owns the call, because invoke_handler may have returned before it runs. The lambda
    // is mutable since run takes a non-const call, which some rows move from. The app is held by
    // reference and must outlive the task.
    run_guarded(call, [&] { command->run(app, call); });
  });
  return true;
}

// The name is inserted as it stands: "foo" gives "Command foo not found".
std::string unknown_command_text(std::string_view name) {
  std::string text = "Command ";
  text += name;
  text += " not found";
  return text;
}

// The names come in table order, and the view stays valid for the life of the program.
std::span<const std::string_view> command_names() {
  return kNames;
}

}  // namespace ql
