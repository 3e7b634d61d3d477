/*
 * Fills one command table by calling each feature's own add function in turn. The environment is
 * used for translation, OCR and the cloud; the other features get the table alone. The OCR engines
 * are worked out once, so the OCR and the shot commands work from the same set.
 */
#include "features.hpp"

#include "clipboard/clipboard_commands.hpp"
#include "cloud/cloud_commands.hpp"
#include "float/float_commands.hpp"
#include "menu/float_menu.hpp"
#include "ocr/command/ocr_engines.hpp"
#include "ocr/shot/shot_commands.hpp"
#include "shell/shell_commands.hpp"
#include "translate/net_translate.hpp"
#include "windows/quick_window.hpp"

namespace ql {

Result<void> add_feature_commands(CommandTable& table, const Environment& environment) {
  QL_TRY(add_translate_commands(table, EngineHosts::from(environment)));
  const OcrEngines ocr_engines = installed_ocr_engines(ocr_setup(environment));
  QL_TRY(add_ocr_commands(table, ocr_engines));
  QL_TRY(add_shot_commands(table, ocr_engines));
  QL_TRY(add_shell_commands(table));
  QL_TRY(add_window_commands(table));
  QL_TRY(add_cloud_commands(table, vendor_api_base(environment)));
  QL_TRY(add_menu_commands(table));
  QL_TRY(add_clipboard_commands(table));
  // No threads are passed, so FloatThreads::real() applies.
  return add_float_commands(table);
}

}  // namespace ql
