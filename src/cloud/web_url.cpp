/*
 * Splits an absolute URL into normalised parts and can join them again into a request address.
 * parse_web_url cleans the text, reads the scheme, cuts off the authority, then takes user info,
 * host and port from it, and last the fragment, query and path from what remains. Hosts are
 * brought to one spelling, whether name, IPv4 or IPv6, so that callers can compare them as plain
 * strings. The helpers are stateless, and many work on views into the cleaned text, which must
 * outlive them.
 */
#include "cloud/web_url.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/concat.hpp"

namespace ql {
namespace {

constexpr const char* kInvalid = "invalid URL";

struct SpecialScheme {
  std::string_view name;
  int default_port;
};
// Schemes listed here get the full parse with host, port and path; the port is the one left out of
// the result when a URL names it.
constexpr std::array<SpecialScheme, 5> kSpecialSchemes = {{
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
    {"ftp", 21},
}};

// Returns a pointer into the constant table, or null for a scheme that is not listed.
const SpecialScheme* special_scheme(std::string_view scheme) {
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme) return &special;
  }
  return nullptr;
}

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Leading and trailing C0 controls and spaces go, and tabs and line breaks anywhere.
std::string cleaned(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : text.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// Decodes once and keeps a malformed or cut-off escape as it stands: "%41" gives "A", "%4" stays
// "%4", and "%2541" gives "%41", not "A".
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The percent-encode sets of the path and of a special scheme's query.
bool encoded_in_path(unsigned char c) {
  return c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
         c == '`' || c == '{' || c == '}';
}
bool encoded_in_query(unsigned char c) {
  return c < 0x21 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}

// Neither encode set contains "%", so escapes already present pass through and are not encoded
// twice: "a b%20" becomes "a%20b%20".
std::string percent_encoded(std::string_view text, bool (*encode)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (encode(byte)) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Applied after percent-decoding, so "a%2Fb" is refused for its slash. "%" itself is on the list,
// which refuses a host with an escape left over from decoding.
bool is_forbidden_in_domain(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' ||
         c == '|';
}

// One part of an IPv4 address: decimal, 0x hexadecimal or 0-led octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // The prefix alone counts as zero: "0x" leaves no digits and the loop does not run. A single "0"
  // stays decimal, while "08" fails because 8 is not an octal digit.
  if (part.size() >= 2 && part[0] == '0' && lower(part[1]) == 'x') {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Tested after each digit, which keeps the value below about 2^40, so the next multiplication
    // by at most 16 cannot overflow 64 bits.
    if (value > 0xFFFFFFFFull * 256) return std::nullopt;  // far beyond any valid address
  }
  return value;
}

// Gives at least one piece, even for empty text, so callers may use back() without a test. The
// pieces are views into the argument and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// A host whose last label is a number is an IPv4 address, or invalid.
bool ends_in_number(std::string_view host) {
  auto labels = split(host, '.');
  // One trailing dot is ignored, so "1.2.3.4." is judged by its "4".
  if (labels.back().empty() && labels.size() > 1) labels.pop_back();
  std::string_view last = labels.back();
  // Decides only which parser is used: "a.09" counts as numeric here, then fails in ipv4_host
  // instead of passing as a name.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x' &&
         std::all_of(last.begin() + 2, last.end(), [](char c) { return hex_value(c) >= 0; });
}

// Accepts one to four numbers and writes them as four decimal bytes, so that different spellings
// of an address compare equal.
Result<std::string> ipv4_host(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(kInvalid);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return fail(kInvalid);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail(kInvalid);
  }
  // The last number fills all the bytes the earlier ones leave. With four parts the limit is 2^8,
  // with one it is 2^32. For "127.1" it is 2^24, and 1 + (127 << 24) gives 127.0.0.1.
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail(kInvalid);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
         "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Result<std::string> ipv6_host(std::string_view inside) {
  // inet_pton needs a terminated string, which a view does not promise.
  std::string text(inside);
  in6_addr address{};
  // Going to binary and back yields one spelling: "0:0:0:0:0:0:0:1" and "::1" both end as "[::1]".
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return fail(kInvalid);
  std::array<char, INET6_ADDRSTRLEN> out{};
  if (!inet_ntop(AF_INET6, &address, out.data(), out.size())) return fail(kInvalid);
  return concat("[", out.data(), "]");
}

Result<std::string> parse_host(std::string_view text) {
  if (text.empty()) return fail(kInvalid);
  if (text.front() == '[') {
    if (text.back() != ']' || text.size() < 3) return fail(kInvalid);
    return ipv6_host(text.substr(1, text.size() - 2));
  }
  // Decoding comes before the checks and the lower-casing, so escaped characters are tested and
  // folded like plain ones: "%45x.com" becomes "ex.com".
  std::string host = percent_decoded(text);
  bool ascii = true;
  for (char& c : host) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // One byte beyond ASCII also rules out the IPv4 reading below; the remaining ASCII bytes are
      // still checked and lower-cased.
      ascii = false;
      continue;
    }
    if (is_forbidden_in_domain(byte)) return fail(kInvalid);
    c = lower(c);
  }
  if (ascii && ends_in_number(host)) return ipv4_host(host);
  return host;
}

Result<std::optional<int>> parse_port(std::string_view text, int default_port) {
  if (text.empty()) return std::optional<int>{};
  long value = 0;
  for (char c : text) {
    if (!is_digit(c)) return fail(kInvalid);
    value = value * 10 + (c - '0');
    // Checked inside the loop so that a long run of digits is refused before it can overflow.
    if (value > 65535) return fail(kInvalid);
  }
  if (value == default_port) return std::optional<int>{};
  return std::optional<int>{static_cast<int>(value)};
}

bool is_single_dot(std::string_view segment) {
  return segment == "." || segment == "%2e" || segment == "%2E";
}
bool is_double_dot(std::string_view segment) {
  // The accepted spellings run from two characters ("..") to six ("%2e%2e"), so longer segments
  // need no folding.
  if (segment.size() < 2 || segment.size() > 6) return false;
  std::string folded;
  for (char c : segment) folded.push_back(lower(c));
  return folded == ".." || folded == ".%2e" || folded == "%2e." || folded == "%2e%2e";
}

// The path of a special URL: backslashes count as slashes, dot segments are resolved.
std::string parse_path(std::string_view text) {
  std::string slashed(text);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string> segments;
  auto pieces = split(slashed, '/');
  // The text starts with "/" (or is empty), so the first piece is always empty.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const bool last = i + 1 == pieces.size();
    std::string_view piece = pieces[i];
    if (is_double_dot(piece)) {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!segments.empty()) segments.pop_back();
      // A closing dot segment names a directory; the empty segment keeps its final slash:
      // "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (is_single_dot(piece)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encoded(piece, encoded_in_path));
    }
  }
  std::string path;
  for (const auto& segment : segments) path += "/" + segment;
  return path.empty() ? "/" : path;
}

}  // namespace

std::string WebUrl::request_address() const {
  // A query that is present but empty keeps its "?", since only its presence is tested.
  return concat(scheme, "://", host, port ? concat(":", std::to_string(*port)) : std::string(),
                path, query ? concat("?", *query) : std::string());
}

Result<WebUrl> parse_web_url(std::string_view input) {
  const std::string text = cleaned(input);
  std::size_t colon = text.find(':');
  // Without a scheme there is no base to resolve against, so relative text such as "/path" or
  // "host/path" fails here.
  if (colon == std::string::npos || colon == 0 || !is_alpha(text[0])) return fail(kInvalid);
  WebUrl url;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return fail(kInvalid);
    url.scheme.push_back(lower(c));
  }
  const SpecialScheme* special = special_scheme(url.scheme);
  std::string_view rest = std::string_view(text).substr(colon + 1);
  // Other schemes (file:, mailto:, data: ...) are absolute URLs too; nothing here sends to them,
  // so only their scheme matters.
  if (!special) return url;

  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

  // The last "@" separates user info from host, so "u@x@h" has the host "h". User name and
  // password are kept as written, without decoding.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    std::size_t split_at = userinfo.find(':');
    url.username = std::string(userinfo.substr(0, split_at));
    if (split_at != std::string_view::npos) url.password = userinfo.substr(split_at + 1);
    if (authority.empty()) return fail(kInvalid);
  }
  std::string_view host_text = authority;
  std::string_view port_text;
  // Colons inside IPv6 brackets do not start a port: "[::1]" has none, while in "[::1]:8080" the
  // last colon follows the bracket.
  const std::size_t bracket_end = authority.rfind(']');
  const std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos &&
      (bracket_end == std::string_view::npos || port_colon > bracket_end)) {
    host_text = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
  }
  QL_TRY_ASSIGN(url.host, parse_host(host_text));
  QL_TRY_ASSIGN(url.port, parse_port(port_text, special->default_port));

  // The fragment must be cut off before the query is sought, because a "?" after "#" belongs to
  // the fragment: "/p#a?b" has no query.
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = percent_encoded(rest.substr(question + 1), encoded_in_query);
    rest = rest.substr(0, question);
  }
  // By now the rest is empty or begins with a slash or backslash, as parse_path requires; it skips
  // the first piece unread.
  url.path = parse_path(rest);
  return url;
}

}  // namespace ql
