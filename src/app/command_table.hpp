#pragma once
// The commands pages may call and the actions the desktop triggers, by name. The kernel
// knows no feature: each feature adds its entries when the program is wired together
// (src/features.cpp), and the kernel reaches feature code only through this table.
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/args.hpp"
#include "app/command.hpp"
#include "core/result.hpp"

namespace ql {

class App;

// loop: runs to completion on the event-loop thread before dispatch returns.
// task: runs on app.tasks() and answers when its body ends; nothing waits for it or cancels
//       it. A task may wait there for a job it hands to app.blocking().
enum class Runs { loop, task };

struct CommandEntry {
  std::string name;
  Runs runs = Runs::loop;
  // Reads the arguments, runs the body and answers the call; built by command().
  std::function<void(App&, CommandCall&)> run;
};

// What a hot key, a tray click or a start-up step asks a feature to do.
using Action = std::function<void(App&)>;

class CommandTable {
 public:
  // Adds the entries in order; fails for a name added twice (a wiring fault).
  Result<void> add(std::vector<CommandEntry> entries);
  const CommandEntry* find(std::string_view name) const;
  // In the order they were added.
  std::vector<std::string_view> names() const;

  Result<void> add_action(std::string name, Action action);
  // Runs the action on the calling thread. An action no feature added (a wiring fault, or a
  // kernel test without features) only says so in the debug log.
  void run_action(App& app, std::string_view name) const;

 private:
  std::vector<CommandEntry> commands_;
  std::map<std::string, Action, std::less<>> actions_;
};

// An entry whose body is body(app, values...): the declared arguments are read in order
// first (a bad one answers the call and the body does not run), then the body's result
// answers it. Arguments are declared left to right exactly as the pages send them; the order
// decides which argument a refusal names when several are bad.
template <typename Body, typename... K>
CommandEntry command(std::string name, Runs runs, Body body, arg::Arg<K>... declared) {
  return CommandEntry{std::move(name), runs, [body, declared...](App& app, CommandCall& call) {
                        run_command(
                            call, [&](auto&&... values) { return body(app, values...); },
                            declared...);
                      }};
}

// An entry whose body answers the call itself, later and from any thread: the declared
// arguments are read as for command(), then body(app, reply, values...) starts the work and
// returns. What waits on the network this way holds no thread while it waits.
template <typename Body, typename... K>
CommandEntry deferred_command(std::string name, Runs runs, Body body, arg::Arg<K>... declared) {
  return CommandEntry{std::move(name), runs, [body, declared...](App& app, CommandCall& call) {
                        run_guarded(call, [&] {
                          auto values = ArgReader(call.name, call.args).read_all(declared...);
                          if (!values) {
                            call.reply.reject(values.error().message);
                            return;
                          }
                          std::apply([&](auto&... read) { body(app, call.reply, read...); },
                                     values.value());
                        });
                      }};
}

// Answers a page's call through the table; false (and no answer) for a name that is not a
// command, which the caller refuses with unknown_command_text.
bool dispatch(App& app, CommandCall call);

std::string unknown_command_text(std::string_view name);

}  // namespace ql
