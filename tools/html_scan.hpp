#pragma once
// The start tags of a page as a browser's tokeniser finds them: outside comments, with the
// raw text of scripts (and of elements whose content is never markup) skipped, so a "<script"
// inside a string or a <textarea> is no tag. Offsets index the text as given.
#include <string>
#include <string_view>
#include <vector>

namespace ql::embed {

struct HtmlAttribute {
  std::string name;   // lower case
  std::string value;  // as written between its quotes; character references left as they are
};

struct HtmlStartTag {
  std::string name;  // lower case
  std::vector<HtmlAttribute> attributes;
  std::size_t begin = 0;          // the tag's '<'
  std::size_t content_begin = 0;  // just after the tag's '>'
  // For a script: where its "</script" end tag starts, and just past that tag's '>' (the end
  // of input when either is missing). For every other element both are content_begin.
  std::size_t content_end = 0;
  std::size_t end = 0;

  const HtmlAttribute* attribute(std::string_view attribute_name) const;
};

// Browsers turn CR LF and lone CR into LF before they tokenise.
std::string normalize_newlines(std::string_view in);

// Every complete start tag in document order; a tag cut off by the end of input is left out.
std::vector<HtmlStartTag> scan_start_tags(std::string_view html);

}  // namespace ql::embed
