#include "core/text_charset.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "core/ascii_text.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// Charset names are short tokens ("ISO-8859-1", "windows-1252", "GB18030"); anything else
// the sender wrote there is not handed to the converters' look-up.
constexpr std::size_t kMaxCharsetName = 40;

bool is_plain_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxCharsetName &&
         std::all_of(name.begin(), name.end(), [](char ch) {
           const auto c = static_cast<unsigned char>(ch);
           return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
         });
}

// The width of the charset's code unit: a unit that is no character is passed over whole, so
// the units after it are read from where they begin, not from their second byte.
std::size_t code_unit_bytes(std::string_view name) {
  std::string plain;
  for (char c : name) {
    if (c != '-' && c != '_') plain += c;
  }
  if (plain.rfind("utf16", 0) == 0 || plain.rfind("ucs2", 0) == 0) return 2;
  if (plain.rfind("utf32", 0) == 0 || plain.rfind("ucs4", 0) == 0) return 4;
  return 1;
}

}  // namespace

std::string content_type_charset(std::string_view content_type) {
  // Parameters follow the media type, each "; name=value", the value a token or quoted.
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = content_type.find(';', at + 1);
    const std::string_view parameter = trim_blanks(content_type.substr(
        at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    at = next;
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (lower_ascii(trim_blanks(parameter.substr(0, equals))) != "charset") continue;
    std::string_view value = trim_blanks(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::string text_as_utf8(std::string_view bytes, std::string_view charset) {
  const std::string name = lower_ascii(charset);
  if (!is_plain_name(name) || name == "utf-8" || name == "utf8") return repair_utf8(bytes);
  GIConv converter = g_iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<GIConv>(-1)) return repair_utf8(bytes);

  const std::size_t unit = code_unit_bytes(name);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::array<char, 4096> buffer{};
  auto* in = const_cast<gchar*>(bytes.data());  // iconv's signature; it only reads
  gsize in_left = bytes.size();
  // Called with no input, it ends the charset's shift state (a stateful one's last escape).
  auto convert = [&](gchar** from, gsize* left) {
    gchar* put = buffer.data();
    gsize room = buffer.size();
    const bool ok = g_iconv(converter, from, left, &put, &room) != static_cast<gsize>(-1);
    const int failure = ok ? 0 : errno;
    out.append(buffer.data(), static_cast<std::size_t>(put - buffer.data()));
    return failure;
  };
  while (in_left > 0) {
    const int failure = convert(&in, &in_left);
    if (failure == 0 || failure == E2BIG) continue;
    // An invalid unit, or a character cut short by the end of the text (a unit's odd bytes
    // left at the end are one more).
    out += kReplacement;
    const gsize skipped = std::min<gsize>(unit, in_left);
    in += skipped;
    in_left -= skipped;
  }
  while (convert(nullptr, nullptr) == E2BIG) {
  }
  g_iconv_close(converter);
  return repair_utf8(out);
}

}  // namespace ql
