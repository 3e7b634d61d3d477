#pragma once
// Inline scripts of a page and their hashes for the content security policy. The page is
// scanned the way a browser tokenises it, so that the hash matches the text the browser
// hashes: the bytes between the start tag's '>' and "</script", with line breaks normalised.
#include <string>
#include <string_view>
#include <vector>

namespace ql::embed {

// The texts of every <script> element without a src attribute, in document order. Scripts
// inside comments are skipped, as is markup inside <style>, <textarea> and <title>.
std::vector<std::string> inline_script_texts(std::string_view html);

// "'sha256-<base64>'" of the text.
std::string sha256_source(std::string_view text);

// The policy sources of the page's inline scripts, separated by one blank, each hash once;
// empty for a page without inline scripts.
std::string inline_script_csp(std::string_view html);

}  // namespace ql::embed
