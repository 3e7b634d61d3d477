#include "core/http_errors.hpp"

namespace ql {

std::string friendly_http_error(const HttpError& err) {
  switch (err.kind) {
    // The connect time-out (3 s) also lands here; the text names the whole-request limit.
    case HttpError::Kind::timeout:
      return "请求超时（12 秒），请检查网络/系统代理";
    case HttpError::Kind::connect:
      return "网络连接失败（" + err.text + "）。若需代理，请确认系统代理已开启";
    case HttpError::Kind::other:
    case HttpError::Kind::cancelled:
      break;
  }
  return err.text;
}

}  // namespace ql
