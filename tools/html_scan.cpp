/*
 * Finds the start tags of an HTML text in one forward pass and returns them with their attributes
 * and offsets. Scanner holds the text and one read position: tags() jumps from one '<' to the next
 * and passes control to a helper for a comment, an end tag or declaration, or a start tag, which
 * moves the position to where the search goes on. Raw text, above all that of scripts, is stepped
 * over, so markup inside it is not reported. normalize_newlines is a separate step that
 * scan_start_tags does not apply.
 */
#include "html_scan.hpp"

#include <algorithm>
#include <array>

#include "core/ascii_text.hpp"

namespace ql::embed {
namespace {

// Tag names end at any of these. Unquoted attribute values use kWhitespace and '>' instead,
// because a '/' belongs to the value.
constexpr std::string_view kTagDelimiters = "\t\n\f\r />";
constexpr std::string_view kWhitespace = "\t\n\f\r ";

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Holds a view, so the text must outlive the scanner. pos_ never moves back, so one object serves
// for one call of tags().
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  std::vector<HtmlStartTag> tags() {
    std::vector<HtmlStartTag> found;
    while (pos_ < s_.size()) {
      const std::size_t lt = s_.find('<', pos_);
      if (lt == std::string_view::npos) break;
      pos_ = lt;
      // This test must come before the one for "<!", which matches comments too but ends at the
      // first '>': "<!-- <b> -->" would be left after "<b>".
      if (starts_with_ci(pos_, "<!--")) {
        skip_comment();
      } else if (starts_with_ci(pos_, "</") || starts_with_ci(pos_, "<!") ||
                 starts_with_ci(pos_, "<?")) {
        skip_past('>');
      } else if (pos_ + 1 < s_.size() && is_ascii_alpha(s_[pos_ + 1])) {
        read_start_tag(found);
      } else {
        // A '<' before anything else is plain text, as in "a < b". Without this step the search
        // would find the same '<' for ever.
        ++pos_;
      }
    }
    return found;
  }

 private:
  // Only the text is folded to lower case, so what must be given in lower case.
  bool starts_with_ci(std::size_t at, std::string_view what) const {
    if (at + what.size() > s_.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i) {
      if (lower(s_[at + i]) != what[i]) return false;
    }
    return true;
  }

  // "<" + "/"? + name followed by a character that may end a tag name.
  bool tag_at(std::size_t at, std::string_view prefix_and_name) const {
    if (!starts_with_ci(at, prefix_and_name)) return false;
    const std::size_t after = at + prefix_and_name.size();
    // The delimiter keeps "</scripts>" from passing for "</script". A name that ends with the
    // input does not match either.
    return after < s_.size() && kTagDelimiters.find(s_[after]) != std::string_view::npos;
  }

  void skip_past(char c) {
    const std::size_t at = s_.find(c, pos_);
    pos_ = at == std::string_view::npos ? s_.size() : at + 1;
  }

  void skip_comment() {
    pos_ += 4;
    // "<!-->" and "<!--->" are complete (empty) comments.
    if (starts_with_ci(pos_, ">")) {
      pos_ += 1;
      return;
    }
    if (starts_with_ci(pos_, "->")) {
      pos_ += 2;
      return;
    }
    // A comment that is never closed takes the rest of the input.
    const std::size_t end = s_.find("-->", pos_);
    pos_ = end == std::string_view::npos ? s_.size() : end + 3;
  }

  // Reads one start tag; for a script, also where its text ends; for elements whose content
  // is raw text (so a "<script" inside is no tag), skips to their end tag.
  void read_start_tag(std::vector<HtmlStartTag>& found) {
    HtmlStartTag tag;
    tag.begin = pos_++;
    const std::size_t name_start = pos_;
    while (pos_ < s_.size() && kTagDelimiters.find(s_[pos_]) == std::string_view::npos) ++pos_;
    tag.name = lower_ascii(s_.substr(name_start, pos_ - name_start));
    if (!read_attributes(tag.attributes)) return;  // cut off by the end of input: no element
    tag.content_begin = tag.content_end = tag.end = pos_;
    if (tag.name == "script") {
      tag.content_end = script_end(pos_);
      pos_ = tag.content_end;
      skip_past('>');
      tag.end = pos_;
      found.push_back(std::move(tag));
      return;
    }
    // Copied because the move on the next line leaves tag.name unspecified.
    const std::string name = tag.name;
    found.push_back(std::move(tag));
    static constexpr std::array<std::string_view, 9> kRawText = {
        "style",   "textarea", "title",    "xmp",      "iframe",
        "noembed", "noframes", "noscript", "plaintext"};
    // noscript is raw text in a browser with scripting on, so a link inside it is not reported.
    if (std::find(kRawText.begin(), kRawText.end(), name) != kRawText.end()) {
      // Nothing ends a plaintext element, so the rest of the input is its content.
      if (name == "plaintext") {
        pos_ = s_.size();
        return;
      }
      // The position stops at the end tag, not after it; tags() then skips it like other end tags.
      const std::string end_tag = "</" + name;
      while (pos_ < s_.size() && !tag_at(pos_, end_tag)) ++pos_;
    }
  }

  // Moves past the start tag's closing '>'; false when the input ends first.
  bool read_attributes(std::vector<HtmlAttribute>& attributes) {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '>') {
        ++pos_;
        return true;
      }
      // A '/' separates attributes as a blank does, which is how "<br/>" reaches its '>'.
      if (kWhitespace.find(c) != std::string_view::npos || c == '/') {
        ++pos_;
        continue;
      }
      // An attribute name may begin with '=', anything else ends at a delimiter or '='.
      const std::size_t name_start = pos_++;
      while (pos_ < s_.size() && kTagDelimiters.find(s_[pos_]) == std::string_view::npos &&
             s_[pos_] != '=') {
        ++pos_;
      }
      // An attribute without '=' keeps an empty value, so callers cannot tell defer from defer="".
      // Blanks are accepted on both sides of the '='.
      HtmlAttribute attribute{lower_ascii(s_.substr(name_start, pos_ - name_start)), {}};
      skip_whitespace();
      if (pos_ < s_.size() && s_[pos_] == '=') {
        ++pos_;
        skip_whitespace();
        attribute.value = read_attribute_value();
      }
      attributes.push_back(std::move(attribute));
    }
    return false;
  }

  void skip_whitespace() {
    while (pos_ < s_.size() && kWhitespace.find(s_[pos_]) != std::string_view::npos) ++pos_;
  }

  std::string read_attribute_value() {
    if (pos_ >= s_.size()) return {};
    const char quote = s_[pos_];
    if (quote == '"' || quote == '\'') {
      // If the closing quote is missing, the value runs to the end of the input; read_attributes
      // then returns false and the tag is dropped.
      const std::size_t close = s_.find(quote, pos_ + 1);
      const std::size_t end = close == std::string_view::npos ? s_.size() : close;
      std::string value(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = close == std::string_view::npos ? s_.size() : close + 1;
      return value;
    }
    // For src=a/b.js the value is "a/b.js", and in src=x/> the slash still belongs to the value.
    const std::size_t start = pos_;
    while (pos_ < s_.size() && kWhitespace.find(s_[pos_]) == std::string_view::npos &&
           s_[pos_] != '>') {
      ++pos_;
    }
    return std::string(s_.substr(start, pos_ - start));
  }

  // Where the script's text ends: at its "</script" end tag, following the tokeniser's
  // escaped states, so "<!--<script>…</script>-->" inside a script does not end it.
  std::size_t script_end(std::size_t at) const {
    // For "<!--<script></script>--></script>", offset 0 enters kEscaped, 4 enters kDoubleEscaped,
    // the end tag at 12 only steps back to kEscaped, "-->" at 21 returns to kData, and the end tag
    // at 24 is the result.
    enum class State { kData, kEscaped, kDoubleEscaped } state = State::kData;
    while (at < s_.size()) {
      switch (state) {
        case State::kData:
          if (tag_at(at, "</script")) return at;
          if (starts_with_ci(at, "<!--")) {
            state = State::kEscaped;
            at += 2;  // stay on "--" so that "<!-->" leaves again at once
            continue;
          }
          break;
        case State::kEscaped:
          if (starts_with_ci(at, "-->")) {
            state = State::kData;
            at += 3;
            continue;
          }
          if (tag_at(at, "</script")) return at;
          if (tag_at(at, "<script")) {
            state = State::kDoubleEscaped;
            at += 7;
            continue;
          }
          break;
        case State::kDoubleEscaped:
          if (starts_with_ci(at, "-->")) {
            state = State::kData;
            at += 3;
            continue;
          }
          if (tag_at(at, "</script")) {
            state = State::kEscaped;
            at += 8;
            continue;
          }
          break;
      }
      ++at;
    }
    // Without an end tag all the rest is script text, and read_start_tag sets both content_end and
    // end to the input's length.
    return s_.size();
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

const HtmlAttribute* HtmlStartTag::attribute(std::string_view attribute_name) const {
  // A repeated attribute counts once, as its first occurrence, as in a browser.
  for (const HtmlAttribute& a : attributes) {
    if (a.name == attribute_name) return &a;
  }
  return nullptr;
}

std::string normalize_newlines(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r') {
      out.push_back('\n');
      // The '\r' has already produced the line break, so the '\n' of a pair is passed over:
      // "\r\n\r" gives two breaks, not three.
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

std::vector<HtmlStartTag> scan_start_tags(std::string_view html) {
  return Scanner(html).tags();
}

}  // namespace ql::embed
