#pragma once
#include <string>

#include "core/http_client.hpp"

namespace ql {

// The text a user sees for a failed request of the shared client.
std::string friendly_http_error(const HttpError& err);

}  // namespace ql
