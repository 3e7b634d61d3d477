/*
 * Checks how the page's content security policy is put together and how the style nonce is made
 * and filled in. page_csp starts from the configured base text, adds script hashes to script-src
 * and the nonce to style-src, and appends the allowed origins at the end. The tests split the
 * result into directives and compare it with the base, so an addition that lands in the wrong
 * directive shows.
 */
#include "app/csp.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

// Written out in full so that a change to the configured policy has to be repeated here. It ends
// in connect-src, which is why appended origins join that directive.
constexpr const char* kBase =
    "default-src 'self'; base-uri 'none'; object-src 'none'; frame-src 'none'; script-src "
    "'self' 'unsafe-inline' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src "
    "'self' data: blob:; font-src 'self' data:; connect-src 'self' blob: ipc:";

std::vector<std::string> directives(const std::string& policy) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= lets a trailing ';' yield a last empty entry instead of vanishing: "a;" gives "a" and
  // "", while "a; b" gives "a" and "b".
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string::npos) end = policy.size();
    std::string part = policy.substr(start, end - start);
    if (part.starts_with(' ')) part.erase(0, 1);
    out.push_back(part);
    start = end + 1;
  }
  return out;
}

std::string joined_origins() {
  std::string out;
  // Each origin brings its own leading space, so the result can be appended directly to a
  // directive.
  for (const std::string& origin : ql::app_config().csp_origins) out += " " + origin;
  return out;
}

TEST(PageCsp, BaseTextThenTheOriginsInOrder) {
  EXPECT_EQ(ql::app_config().base_csp, kBase);
  EXPECT_EQ(ql::page_csp(ql::app_config(), "", ""), std::string(kBase) + joined_origins());
}

TEST(PageCsp, HashesGoToScriptSrcAndTheNonceToStyleSrc) {
  const std::string policy =
      ql::page_csp(ql::app_config(), "'sha256-AAA=' 'sha256-BBB='", "bm9uY2U=");
  const std::vector<std::string> parts = directives(policy);
  const std::vector<std::string> base = directives(kBase);
  // The loop indexes base with positions from parts, so unequal counts must stop the test first.
  ASSERT_EQ(parts.size(), base.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The space after the name keeps longer names such as script-src-elem from matching.
    if (base[i].starts_with("script-src ")) {
      EXPECT_EQ(parts[i], base[i] + " 'sha256-AAA=' 'sha256-BBB='");
    } else if (base[i].starts_with("style-src ")) {
      EXPECT_EQ(parts[i], base[i] + " 'nonce-bm9uY2U='");
    } else if (base[i].starts_with("connect-src ")) {
      EXPECT_EQ(parts[i], base[i] + joined_origins());
    } else {
      EXPECT_EQ(parts[i], base[i]);
    }
  }
}

TEST(PageCsp, FindsDirectivesByWholeName) {
  ql::AppConfig config;
  // The longer names come first on purpose: a search for the bare text "script-src" would hit
  // script-src-elem and put the hashes there.
  config.base_csp =
      "script-src-elem 'self'; style-src-attr 'none'; script-src 'self'; "
      "style-src 'self'; connect-src 'self'";
  config.csp_origins = {"https://a.example"};
  EXPECT_EQ(ql::page_csp(config, "'sha256-X='", "N"),
            "script-src-elem 'self'; style-src-attr 'none'; script-src 'self' 'sha256-X='; "
            "style-src 'self' 'nonce-N'; connect-src 'self' https://a.example");
}

TEST(StyleNonce, FreshBase64OfSixteenBytes) {
  const std::string a = ql::new_style_nonce();
  const std::string b = ql::new_style_nonce();
  EXPECT_NE(a, b);
  for (const std::string& nonce : {a, b}) {
    // Base64 turns every started group of 3 bytes into 4 characters: 16 bytes make 6 groups, so
    // 24.
    ASSERT_EQ(nonce.size(), 24u) << nonce;
    unsigned char raw[18] = {};
    // EVP_DecodeBlock counts padding as zero bytes, so it returns 6 * 3 = 18, not 16, and raw
    // needs room for 18.
    EXPECT_EQ(EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(nonce.data()), 24), 18)
        << nonce;
    EXPECT_TRUE(nonce.ends_with("==")) << "16 bytes leave two padding characters";
  }
}

TEST(StyleNonce, ReplacesEveryPlaceholderAndNothingElse) {
  // Covers a marker inside an attribute, one lacking its closing underscores, which must stay, and
  // two back to back, which must both be replaced.
  const std::string markup =
      "<style nonce=\"__QL_STYLE_NONCE__\">a{}</style><p>__QL_STYLE_NONCE</p>"
      "<style nonce=\"__QL_STYLE_NONCE__\"></style>__QL_STYLE_NONCE____QL_STYLE_NONCE__";
  EXPECT_EQ(ql::apply_style_nonce(markup, "n+/="),
            "<style nonce=\"n+/=\">a{}</style><p>__QL_STYLE_NONCE</p>"
            "<style nonce=\"n+/=\"></style>n+/=n+/=");
  // A nonce that happens to contain the marker is not expanded again.
  EXPECT_EQ(ql::apply_style_nonce("x__QL_STYLE_NONCE__y", "__QL_STYLE_NONCE__"),
            "x__QL_STYLE_NONCE__y");
  EXPECT_EQ(ql::apply_style_nonce("no marker", "n"), "no marker");
}

}  // namespace
