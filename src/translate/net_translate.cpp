#include "translate/net_translate.hpp"

namespace ql {

void net_translate(App&, CommandCall call) {
  call.reply.reject("翻译功能尚未提供（net_translate not available yet）");
}

}  // namespace ql
