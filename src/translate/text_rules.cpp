#include "translate/text_rules.hpp"

#include <glib.h>

#include <optional>
#include <vector>

namespace ql {
namespace {

struct Decoded {
  char32_t c;
  std::size_t length;
  bool valid = true;  // false: a stray byte, copied through unchanged
};

// Decodes one character at `at`; an invalid byte counts as one character of its own.
Decoded decode_at(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || at + length > text.size()) return {lead, 1, false};
  char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1, false};
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  return {c, length};
}

std::vector<Decoded> decode_all(std::string_view text) {
  std::vector<Decoded> chars;
  for (std::size_t at = 0; at < text.size();) {
    chars.push_back(decode_at(text, at));
    at += chars.back().length;
  }
  return chars;
}

void append_utf8(std::string& out, char32_t c) {
  char buf[8];
  gint n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
  out.append(buf, static_cast<std::size_t>(n));
}

bool is_cased(char32_t c) {
  auto u = static_cast<gunichar>(c);
  return g_unichar_isupper(u) || g_unichar_islower(u) || g_unichar_istitle(u);
}

bool is_case_ignorable(char32_t c) {
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
      return true;
    default:
      return c == U'\'' || c == U'.' || c == U':' || c == U'^' || c == U'`' || c == 0x00B7 ||
             c == 0x2018 || c == 0x2019 || c == 0x2024 || c == 0x2027;
  }
}

// Capital sigma lower-cases to the final form when a cased letter precedes it and none
// follows (case-ignorable characters in between are skipped).
bool is_final_sigma(const std::vector<Decoded>& chars, std::size_t at) {
  auto before = std::optional<std::size_t>();
  for (std::size_t i = at; i-- > 0;) {
    if (!is_case_ignorable(chars[i].c)) {
      before = i;
      break;
    }
  }
  if (!before || !is_cased(chars[*before].c)) return false;
  for (std::size_t i = at + 1; i < chars.size(); ++i) {
    if (!is_case_ignorable(chars[i].c)) return !is_cased(chars[i].c);
  }
  return true;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_white_space_end(std::string_view text) {
  std::size_t keep = 0;
  for (std::size_t at = 0; at < text.size();) {
    Decoded d = decode_at(text, at);
    at += d.length;
    if (!d.valid || !is_unicode_white_space(d.c)) keep = at;
  }
  return std::string(text.substr(0, keep));
}

std::string trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    Decoded d = decode_at(text, start);
    if (!d.valid || !is_unicode_white_space(d.c)) break;
    start += d.length;
  }
  return trim_white_space_end(text.substr(start));
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += decode_at(text, at).length;
  return std::string(text.substr(0, at));
}

std::string unicode_lower(std::string_view text) {
  std::vector<Decoded> chars = decode_all(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i].c;
    if (!chars[i].valid) {
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c == 0x0130) {
      out += "i\xCC\x87";  // the one unconditional multi-character lower-case mapping
    } else if (c == 0x03A3) {
      append_utf8(out, is_final_sigma(chars, i) ? 0x03C2 : 0x03C3);
    } else {
      append_utf8(out, g_unichar_tolower(static_cast<gunichar>(c)));
    }
  }
  return out;
}

std::string unicode_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    Decoded d = decode_at(text, at);
    if (!d.valid) {
      out += static_cast<char>(d.c);
    } else if (d.c < 0x80) {
      out += static_cast<char>(d.c >= 'a' && d.c <= 'z' ? d.c - 32 : d.c);
    } else {
      // One character at a time, so the locale's rules for "i" never apply; GLib's own
      // table gives the full mappings (ß to SS).
      gchar* upper = g_utf8_strup(text.data() + at, static_cast<gssize>(d.length));
      out += upper;
      g_free(upper);
    }
    at += d.length;
  }
  return out;
}

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

}  // namespace ql
