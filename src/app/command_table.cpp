/*
 * Keeps commands and actions by name and routes calls to them. A loop command runs inside dispatch
 * on the caller's thread, while a task command is moved into app.tasks() and answers later.
 */
#include "app/command_table.hpp"

#include "app/app.hpp"
#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "core/utf8.hpp"

namespace ql {

Result<void> CommandTable::add(std::vector<CommandEntry> entries) {
  for (CommandEntry& entry : entries) {
    // Each entry is stored before the next is checked, so a repeat within one batch is caught too.
    // Entries ahead of the repeat stay in the table after the failure.
    if (find(entry.name)) return fail("command " + entry.name + " added twice");
    commands_.push_back(std::move(entry));
  }
  return {};
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  // The returned pointer leads into the vector, so a later add may leave it dangling; finish
  // adding before keeping one.
  for (const CommandEntry& entry : commands_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::vector<std::string_view> CommandTable::names() const {
  std::vector<std::string_view> names;
  names.reserve(commands_.size());
  // These views share the entries' own strings and have the same limit on their lifetime.
  for (const CommandEntry& entry : commands_) names.push_back(entry.name);
  return names;
}

Result<void> CommandTable::add_action(std::string name, Action action) {
  if (actions_.count(name)) return fail("action " + name + " added twice");
  actions_.emplace(std::move(name), std::move(action));
  return {};
}

void CommandTable::run_action(App& app, std::string_view name) const {
  auto it = actions_.find(name);
  if (it == actions_.end()) {
    debug_log(std::string(name) + ": no feature carries out this action");
    return;
  }
  it->second(app);
}

bool dispatch(App& app, CommandCall call) {
  const CommandEntry* command = app.commands().find(call.name);
  if (command == nullptr) return false;
  if (command->runs == Runs::loop) {
    command->run(app, call);
    return true;
  }
  // The task holds its own copy of the body: the table is the program's, the task only runs.
  app.tasks().post(
      [&app, run = command->run, call = std::move(call)]() mutable { run(app, call); });
  // True means the name was known, not that the call has been answered.
  return true;
}

std::string unknown_command_text(std::string_view name) {
  return concat("Command ", excerpt_for_message(name), " not found");
}

}  // namespace ql
