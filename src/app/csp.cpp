#include "app/csp.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include "core/concat.hpp"

namespace ql {
namespace {

// Appends sources to the named directive of a policy ("a x; b y" + b, z -> "a x; b y z").
// A policy without that directive is left alone: adding one would drop what default-src
// allows, and leaving it means inline code stays blocked.
std::string add_to_directive(std::string policy, std::string_view directive,
                             std::string_view sources) {
  if (sources.empty()) return policy;
  std::size_t start = 0;
  while (start < policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string::npos) end = policy.size();
    std::size_t name = policy.find_first_not_of(' ', start);
    if (name < end && policy.compare(name, directive.size(), directive) == 0 &&
        (name + directive.size() == end || policy[name + directive.size()] == ' ')) {
      std::size_t insert_at = end;
      while (insert_at > name && policy[insert_at - 1] == ' ') --insert_at;
      policy.insert(insert_at, concat(" ", sources));
      return policy;
    }
    start = end + 1;
  }
  return policy;
}

}  // namespace

std::string page_csp(const AppConfig& config, std::string_view inline_script_hashes,
                     std::string_view style_nonce) {
  std::string policy = config.base_csp;
  for (const std::string& origin : config.csp_origins) {
    policy += ' ';
    policy += origin;
  }
  policy = add_to_directive(std::move(policy), "script-src", inline_script_hashes);
  if (!style_nonce.empty()) {
    policy = add_to_directive(std::move(policy), "style-src",
                              "'nonce-" + std::string(style_nonce) + "'");
  }
  return policy;
}

std::string new_style_nonce() {
  std::array<unsigned char, 16> bytes{};
  // Without randomness there is no nonce at all rather than a guessable one; the page's style
  // blocks then stay blocked.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  std::array<unsigned char, 4 * ((bytes.size() + 2) / 3) + 1> text{};
  const int length = EVP_EncodeBlock(text.data(), bytes.data(), static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

std::string apply_style_nonce(std::string markup, std::string_view nonce) {
  std::size_t at = 0;
  while ((at = markup.find(kStyleNoncePlaceholder, at)) != std::string::npos) {
    markup.replace(at, kStyleNoncePlaceholder.size(), nonce);
    at += nonce.size();
  }
  return markup;
}

}  // namespace ql
