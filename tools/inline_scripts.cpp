/*
 * Computes the SHA-256 sources with which a content security policy admits a page's inline
 * scripts. inline_script_csp takes the texts from inline_script_texts, hashes each with
 * sha256_source and joins the distinct results in order of first appearance. A hash covers the
 * exact text, so it must be computed after the last change to a script.
 */
#include "inline_scripts.hpp"

#include "html_scan.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace ql::embed {
namespace {

std::string base64(const unsigned char* data, std::size_t size) {
  // Four characters per started group of three bytes: a 32-byte digest gives 4 * (34 / 3) = 44.
  // EVP_EncodeBlock adds a NUL, which falls on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::vector<std::string> inline_script_texts(std::string_view html) {
  // The tags' offsets index this copy, so the texts must be cut from it and not from html.
  const std::string normalized = normalize_newlines(html);
  std::vector<std::string> texts;
  for (const HtmlStartTag& tag : scan_start_tags(normalized)) {
    if (tag.name == "script" && !tag.attribute("src"))
      texts.emplace_back(normalized.substr(tag.content_begin, tag.content_end - tag.content_begin));
  }
  return texts;
}

std::string sha256_source(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return "'sha256-" + base64(digest.data(), length) + "'";
}

std::string inline_script_csp(std::string_view html) {
  std::vector<std::string> sources;
  for (const std::string& script : inline_script_texts(html)) {
    std::string source = sha256_source(script);
    if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
      sources.push_back(std::move(source));
    }
  }
  std::string joined;
  for (const std::string& source : sources) {
    if (!joined.empty()) joined += ' ';
    joined += source;
  }
  return joined;
}

}  // namespace ql::embed
