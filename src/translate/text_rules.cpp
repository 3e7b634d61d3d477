/*
 * Maps letter case and encodes form data without using the process locale. unicode_lower decodes
 * the whole string first, because the form of a sigma depends on its neighbours; unicode_upper can
 * go one character at a time. form_encode works on plain bytes and does not decode at all.
 */
#include "translate/text_rules.hpp"

#include <glib.h>

#include <optional>
#include <vector>

#include "core/gobject_ptr.hpp"
#include "core/utf8.hpp"

namespace ql {
namespace {

// Title-case letters such as U+01C5 are neither upper nor lower case for GLib, so they need their
// own test.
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
bool is_final_sigma(const std::vector<Utf8Scalar>& chars, std::size_t at) {
  // Empty means that nothing but ignorable characters precedes the sigma, which index 0 could not
  // express. The loop tests i before lowering it, so at = 0 runs no step and the unsigned index
  // does not wrap.
  auto before = std::optional<std::size_t>();
  for (std::size_t i = at; i-- > 0;) {
    if (!is_case_ignorable(chars[i].value)) {
      before = i;
      break;
    }
  }
  if (!before || !is_cased(chars[*before].value)) return false;
  // In "ΟΔΟΣ" the sigma has a cased letter before it and none after, so it becomes ς. In "ΣΑ"
  // nothing precedes it, so it becomes σ.
  for (std::size_t i = at + 1; i < chars.size(); ++i) {
    if (!is_case_ignorable(chars[i].value)) return !is_cased(chars[i].value);
  }
  return true;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  const std::vector<Utf8Scalar> chars = utf8_scalars(text);
  std::string out;
  // A first guess only: U+0130 takes two bytes and its lower-case form three.
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].value;
    if (c < 0x80) {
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
    const Utf8Scalar d = decode_utf8_at(text, at);
    // g_utf8_strup needs valid UTF-8, so an invalid byte must be dealt with before that branch.
    if (!d.valid) {
      append_utf8(out, d.value);
    } else if (d.value < 0x80) {
      out += static_cast<char>(d.value >= 'a' && d.value <= 'z' ? d.value - 32 : d.value);
    } else {
      // One character at a time, so the locale's rules for "i" never apply; GLib's own
      // table gives the full mappings (ß to SS).
      const GCharPtr upper(g_utf8_strup(text.data() + at, static_cast<gssize>(d.length)));
      out += upper.get();
    }
    at += d.length;
  }
  return out;
}

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Three bytes out for one byte in is the worst case, so the string never has to grow.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and c >> 4 would index outside
    // hex. As unsigned it gives C and 3, so "é" becomes %C3%A9. A literal "+" becomes %2B and
    // stays distinct from a blank.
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
