#include "shell/shell_commands.hpp"

#include "shell/autostart.hpp"
#include "shell/inplace_command.hpp"
#include "shell/links.hpp"

namespace ql {

Result<void> add_shell_commands(CommandTable& table) {
  using arg::key;
  return table.add({
      command("get_inplace_state", Runs::loop, get_inplace_state),
      command(
          "set_autostart", Runs::loop, [](App&, bool enabled) { return set_autostart(enabled); },
          key<arg::Bool>("enabled")),
      command("get_autostart", Runs::loop, [](App&) { return get_autostart(); }),
      command("open_url", Runs::loop, open_url, key<arg::String>("url")),
  });
}

}  // namespace ql
