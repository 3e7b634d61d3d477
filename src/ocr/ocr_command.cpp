#include "ocr/ocr_command.hpp"

namespace ql {

void ocr_image(App&, CommandCall call) {
  call.reply.reject("文字识别尚未提供（ocr_image not available yet）");
}

}  // namespace ql
