#pragma once
// Absolute URLs read the way browsers read them (the WHATWG URL rules for the schemes with an
// authority), so that the host a check compares is the host a page means. The request is then
// sent to the address rebuilt from these parts, never to the text the page gave: two parsers
// never get the chance to disagree about where it goes.
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ql {

struct WebUrl {
  std::string scheme;  // lower-cased
  std::string username;
  std::string password;     // empty when none, as browsers report it
  std::string host;         // lower-cased; IPv4 dotted, IPv6 in brackets; empty without authority
  std::optional<int> port;  // absent for the scheme's default port
  std::string path;         // percent-encoded, dot segments resolved
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_credentials() const { return !username.empty() || !password.empty(); }
  // scheme://host[:port]path[?query], without credentials and fragment.
  std::string request_address() const;
};

// Fails when the text is not an absolute URL (no scheme, an empty or malformed host, a bad
// port). Hosts with characters beyond ASCII are kept as they are, not mapped to their ASCII
// form: such a host never equals an ASCII one.
Result<WebUrl> parse_web_url(std::string_view text);

}  // namespace ql
