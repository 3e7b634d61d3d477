/*
 * Rewrites a page so that scripts and style sheets it refers to stand in the page itself.
 * inline_page_resources scans the normalised text and asks script_text or style_text to replace
 * each script or link tag. These resolve the reference to a key, fetch the file through the lookup
 * and return nullopt where a condition for inlining is not met. Such a tag is copied as it stands,
 * so a refusal is not an error.
 */
#include "page_inline.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/csp.hpp"
#include "core/ascii_text.hpp"
#include "html_scan.hpp"

namespace ql::embed {
namespace {

bool contains_ci(std::string_view text, std::string_view lower_needle) {
  return lower_ascii(text).find(lower_needle) != std::string::npos;
}

bool only_whitespace(std::string_view text) {
  return text.find_first_not_of("\t\n\f\r ") == std::string_view::npos;
}

// Every url( in the sheet names a data: address, the only kind that means the same anywhere.
bool only_data_urls(std::string_view css) {
  const std::string lower = lower_ascii(css);
  for (std::size_t at = lower.find("url("); at != std::string::npos;
       at = lower.find("url(", at + 4)) {
    // Skips blanks and an opening quote before the address. A relative address would be resolved
    // against the page instead of the sheet's folder once the text is inlined, so it rules the
    // sheet out.
    const std::size_t value = lower.find_first_not_of("\t\n\f\r \"'", at + 4);
    if (value == std::string::npos || lower.compare(value, 5, "data:") != 0) return false;
  }
  return true;
}

// The text of the file a reference names, line breaks as a browser reads them.
std::optional<std::string> referenced_text(std::string_view page_key, std::string_view reference,
                                           const AssetLookup& lookup) {
  const std::string key = resolve_asset_key(page_key, reference);
  // An empty key means a refused reference and is not looked up; a null result means there is no
  // such file.
  const std::string* text = key.empty() ? nullptr : lookup(key);
  if (!text) return std::nullopt;
  return normalize_newlines(*text);
}

std::optional<std::string> script_text(const HtmlStartTag& tag, std::string_view page_key,
                                       std::string_view html, const AssetLookup& lookup) {
  const HtmlAttribute* src = tag.attribute("src");
  if (!src) return std::nullopt;
  for (const HtmlAttribute& a : tag.attributes) {
    // Attributes such as type, async or defer affect how or when a script runs, and defer has no
    // effect on an inline classic script, so only data- attributes are accepted beside src.
    if (a.name != "src" && !a.name.starts_with("data-")) return std::nullopt;
    if (a.value.find('&') != std::string::npos) return std::nullopt;  // a character reference
  }
  if (!only_whitespace(html.substr(tag.content_begin, tag.content_end - tag.content_begin)))
    return std::nullopt;
  const std::optional<std::string> text = referenced_text(page_key, src->value, lookup);
  // In the page, such text could end the element early or put the tokeniser into its escaped
  // states, where the closing tag added below might not count.
  if (!text || contains_ci(*text, "</script") || contains_ci(*text, "<!--") ||
      contains_ci(*text, "<script"))
    return std::nullopt;
  std::string element = "<script";
  for (const HtmlAttribute& a : tag.attributes) {
    if (a.name != "src") element += " " + a.name + "=\"" + a.value + "\"";
  }
  return element + ">" + *text + "</script>";
}

std::optional<std::string> style_text(const HtmlStartTag& tag, std::string_view page_key,
                                      const AssetLookup& lookup) {
  const HtmlAttribute* rel = tag.attribute("rel");
  const HtmlAttribute* href = tag.attribute("href");
  // With both found and a size of 2, the link has exactly rel and href; a media attribute, for
  // example, keeps it as a link.
  if (!rel || !href || tag.attributes.size() != 2 || lower_ascii(rel->value) != "stylesheet")
    return std::nullopt;
  const std::optional<std::string> sheet = referenced_text(page_key, href->value, lookup);
  if (!sheet || contains_ci(*sheet, "</style") || contains_ci(*sheet, "@import") ||
      !only_data_urls(*sheet))
    return std::nullopt;
  return "<style nonce=\"" + std::string(kStyleNoncePlaceholder) + "\">" + *sheet + "</style>";
}

}  // namespace

std::string resolve_asset_key(std::string_view page_key, std::string_view reference) {
  // Queries, fragments, schemes, backslashes and character references are refused rather than
  // interpreted, as is "//", which begins with a host.
  if (reference.empty() || reference.find_first_of("?#:\\&") != std::string_view::npos ||
      reference.starts_with("//"))
    return {};
  std::string_view base = page_key.substr(0, page_key.rfind('/') + 1);
  const std::string joined = reference.starts_with('/')
                                 ? std::string(reference)
                                 : std::string(base) + std::string(reference);
  std::vector<std::string> parts;
  // Starts after the leading '/'. From "/a/b.html", the reference "../js/./x.js" joins to
  // "/a/../js/./x.js"; "a" is pushed and popped, "." is dropped, and the key is "/js/x.js".
  std::size_t at = 1;
  while (at <= joined.size()) {
    std::size_t slash = joined.find('/', at);
    if (slash == std::string::npos) slash = joined.size();
    const std::string part = joined.substr(at, slash - at);
    if (part == "..") {
      // A path that climbs above the root yields no key instead of being held at the root.
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string key;
  for (const std::string& part : parts) key += "/" + part;
  return key;
}

std::string inline_page_resources(std::string_view page_key, std::string_view html,
                                  const AssetLookup& lookup) {
  const std::string text = normalize_newlines(html);
  std::string out;
  out.reserve(text.size());
  // All text before this offset is already in out, either copied or replaced. Tags come in
  // document order, so it never passes the next tag's begin.
  std::size_t copied = 0;
  for (const HtmlStartTag& tag : scan_start_tags(text)) {
    std::optional<std::string> replacement;
    if (tag.name == "script") replacement = script_text(tag, page_key, text, lookup);
    if (tag.name == "link") replacement = style_text(tag, page_key, lookup);
    if (!replacement) continue;
    out.append(text, copied, tag.begin - copied);
    out += *replacement;
    // For a script this lies past its end tag, for a link just past its own '>'.
    copied = tag.end;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace ql::embed
