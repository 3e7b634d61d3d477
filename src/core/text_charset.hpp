#pragma once
// Text from outside in the charset its sender names, as the UTF-8 the program works in.
#include <string>
#include <string_view>

namespace ql {

// The charset a Content-Type value names ("application/json; charset=GBK" → "GBK"), without
// quotes; "" when it names none.
std::string content_type_charset(std::string_view content_type);

// `bytes` in `charset` as UTF-8. A code unit that does not belong to a character of the
// charset (or ends the text in the middle of one) reads as U+FFFD, one for each such unit (a
// byte; two in UTF-16, such as a surrogate without its partner; four in UTF-32), as
// repair_utf8 reads UTF-8, and the text goes on with the next unit. A charset that is empty, not a
// plain name or unknown to the system's converters is read as UTF-8.
std::string text_as_utf8(std::string_view bytes, std::string_view charset);

}  // namespace ql
