#pragma once
// Standard base64 (RFC 4648, "+" and "/", canonical "=" padding required).
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ql {

std::string base64_encode(std::string_view bytes);

// Strict: no white space, no missing or extra padding, no stray bits in the last symbol.
// The error text says what is wrong and where.
Result<std::string> base64_decode(std::string_view text);

}  // namespace ql
