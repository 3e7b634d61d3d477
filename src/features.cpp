#include "features.hpp"

#include "app/pending_commands.hpp"
#include "float/float_commands.hpp"
#include "ocr/command/ocr_engines.hpp"
#include "shell/shell_commands.hpp"
#include "translate/net_translate.hpp"
#include "windows/quick_window.hpp"

namespace ql {

Result<void> add_feature_commands(CommandTable& table, const Environment& environment) {
  QL_TRY(add_translate_commands(table, EngineHosts::from(environment)));
  QL_TRY(add_ocr_commands(table, installed_ocr_engines(ocr_setup(environment))));
  QL_TRY(add_shell_commands(table));
  QL_TRY(add_window_commands(table));
  QL_TRY(add_float_commands(table));
  return add_pending_commands(table);
}

}  // namespace ql
