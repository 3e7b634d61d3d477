/*
 * Ties the float window's functions to command names and to the toggle action. The handlers that
 * start background work capture threads by value and so share its owner: while one of these
 * handlers exists, the weak handle that background work checks stays valid.
 */
#include "float/float_commands.hpp"

#include "app/actions.hpp"
#include "float/float_mode.hpp"

namespace ql {

Result<void> add_float_commands(CommandTable& table, FloatThreads threads) {
  using arg::key;
  QL_TRY(table.add({
      command("open_float", Runs::loop, [threads](App& app) { return open_float(app, threads); }),
      command("close_float", Runs::loop, close_float),
      command("set_float_mode", Runs::loop, set_float_mode, key<arg::String>("mode"),
              key<arg::Optional<arg::Number>>("size")),
      command("get_float_dock_info", Runs::loop, get_float_dock_info),
  }));
  return table.add_action(kToggleFloatWindowAction,
                          [threads](App& app) { toggle_float_window(app, threads); });
}

}  // namespace ql
