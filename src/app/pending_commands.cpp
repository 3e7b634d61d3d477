/*
 * Holds the template for command entries whose handler fails with a text naming the command.
 */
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
  // The handler keeps only the pointer, so name must outlive the entry, as a string literal does.
  return command(
      name, runs,
      [name](App&, const auto&...) -> Result<json> { return fail(not_available_text(name)); },
      declared...);
}

}  // namespace

std::string not_available_text(std::string_view command) {
  return concat("该功能尚未提供：", command);
}

Result<void> add_pending_commands(CommandTable& table) {
  return table.add({
  });
}

}  // namespace ql
