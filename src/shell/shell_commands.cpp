#include "shell/shell_commands.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/storage_process.hpp"
#include "app/stored_item.hpp"
#include "app/web_storage.hpp"
#include "core/concat.hpp"
#include "core/debug_log.hpp"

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

// Asked by a page after it stored a record, until the file on disk holds it: what the file
// holds under `key` (a digest, the text when asked for) and which of WebKit's network
// processes holds the storage now. `rewritten`: the page found its write lost with the
// network process that held it and wrote it again.
Result<json> storage_on_disk(App& app, const std::string& key, std::optional<bool> with_text,
                             std::optional<bool> rewritten) {
  QL_TRY_ASSIGN(StoredItem item,
                read_stored_item(web_data_folder(app.config()), key, with_text.value_or(false)));
  const std::string helper = network_process_identity();
  if (rewritten.value_or(false))
    debug_log(concat("web storage: the write of ", key,
                     " ended with WebKit's network process before it reached the disk; written "
                     "again (network process now ",
                     helper.empty() ? std::string("starting") : helper, ")"));
  json answer = {{"present", item.present}, {"digest", item.digest}, {"helper", helper}};
  if (with_text.value_or(false)) answer["text"] = item.present ? json(item.text) : json();
  return answer;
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
      command("storage_on_disk", Runs::task, storage_on_disk, key<arg::String>("key"),
              key<arg::Optional<arg::Bool>>("text"), key<arg::Optional<arg::Bool>>("rewritten")),
  });
}

}  // namespace ql
