#include "shell/shell_commands.hpp"

#include <cmath>
#include <cstdint>

#include "app/web_storage.hpp"

#include "shell/autostart.hpp"
#include "shell/inplace_command.hpp"
#include "shell/links.hpp"

namespace ql {
namespace {

// Asked by a page before it stores a record of `chars` characters: WebKit reports no refused
// write but the quota's, so the page learns here whether the disk takes it. Resolves with
// true; rejects with the reason.
Result<json> storage_takes_write(App& app, double chars) {
  if (!std::isfinite(chars) || chars < 0) return fail("invalid length");
  QL_TRY(web_storage_takes_write(web_data_folder(app.config()), static_cast<std::uint64_t>(chars)));
  return json(true);
}

}  // namespace

Result<void> add_shell_commands(CommandTable& table) {
  using arg::key;
  return table.add({
      command("get_inplace_state", Runs::loop, get_inplace_state),
      command(
          "set_autostart", Runs::loop, [](App&, bool enabled) { return set_autostart(enabled); },
          key<arg::Bool>("enabled")),
      command("get_autostart", Runs::loop, [](App&) { return get_autostart(); }),
      command("open_url", Runs::loop, open_url, key<arg::String>("url")),
      command("storage_takes_write", Runs::task, storage_takes_write, key<arg::Number>("chars")),
  });
}

}  // namespace ql
