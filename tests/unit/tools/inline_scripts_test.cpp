/*
 * Checks how the inline scripts of a page become sources for its Content-Security-Policy. One
 * function picks out the script texts as an HTML parser would see them, one turns a text into a
 * quoted SHA-256 source, and inline_script_csp gives the sources for a whole page. The texts must
 * match the browser's byte for byte, since a differing hash would block the script.
 */
#include "inline_scripts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asset_table.hpp"

namespace {

using ql::embed::inline_script_csp;
using ql::embed::inline_script_texts;
using ql::embed::sha256_source;

struct ScanCase {
  const char* name;
  std::string html;
  // Expected texts in page order. An empty list means no inline script, while a list with one
  // empty string means a script without text.
  std::vector<std::string> scripts;
};

TEST(InlineScripts, FindsTheTextsABrowserWouldHash) {
  // In the escaped case the comment opener inside the script makes the inner script tag count, so
  // the first end tag closes only that one and the text runs on to the second. In "<!-->" the
  // comment ends at once, so the script after it is live.
  const std::vector<ScanCase> cases = {
      {"plain", "<script>a</script>", {"a"}},
      {"external skipped", "<script src=x.js></script><script>b</script>", {"b"}},
      {"src in upper case", "<script SRC=\"x\">d</script>", {}},
      {"src only as a whole name", "<script data-src='x' srcset=y>c</script>", {"c"}},
      {"quoted '>' inside the start tag", "<script title='>' x=\"a>b\">e</script>", {"e"}},
      {"upper-case tags", "<SCRIPT>f</SCRIPT>", {"f"}},
      {"end tag with blank", "<script>g</script\n>", {"g"}},
      {"not an end tag", "<script>a</scriptx>b</script>", {"a</scriptx>b"}},
      {"not a script tag", "<scripts>i</scripts><scriptx>j</scriptx>", {}},
      {"commented out", "<!-- <script>f</script> --><script>g</script>", {"g"}},
      {"empty comment", "<!--><script>y</script>", {"y"}},
      {"inside textarea", "<textarea><script>h</script></textarea><script>k</script>", {"k"}},
      {"inside style", "<style>/* <script>s</script> */</style>", {}},
      {"line breaks normalised", "<script>k\r\nl\rm</script>", {"k\nl\nm"}},
      {"escaped script text",
       "<script>var s='<!--<script>x</script>-->';</script>",
       {"var s='<!--<script>x</script>-->';"}},
      {"empty script", "<script></script>", {""}},
      {"runs to the end of input", "<script>unterminated", {"unterminated"}},
      {"start tag cut off", "<p>x</p><script type=", {}},
      {"non-ASCII text kept as bytes", "<script>t=\"岚栖\"</script>", {"t=\"岚栖\""}},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(inline_script_texts(c.html), c.scripts) << c.name;
  }
}

TEST(InlineScripts, HashesAsPolicySources) {
  EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(sha256_source("window.a = 1;"),
            "'sha256-ShPZs6SyOIfeOg7tsGkUC0BIIQiM/4HlSLumBwNEK6k='");
  // External scripts add no hash, and a page without inline ones gives an empty string.
  EXPECT_EQ(inline_script_csp("<p>no scripts</p><script src=a.js></script>"), "");
  // A CR LF page hashes like the same page with LF, as the browser sees it.
  EXPECT_EQ(inline_script_csp("<script>k\r\nl\rm</script>"),
            "'sha256-3IDwUeZkOd0+g02qbZ0j0e8EqvQYGaaR6dVKacclOTs='");
}

TEST(InlineScripts, FixturePageGivesEachHashOnceInOrder) {
  const auto page =
      ql::embed::read_whole_file(std::filesystem::path(QL_ASSET_FIXTURE_DIR) / "page.html");
  ASSERT_TRUE(page.ok()) << page.error().message;
  // Sources are joined by single spaces. The first equals the hash of "window.a = 1;" checked
  // above.
  EXPECT_EQ(inline_script_csp(*page),
            "'sha256-ShPZs6SyOIfeOg7tsGkUC0BIIQiM/4HlSLumBwNEK6k=' "
            "'sha256-2Wv51gpNiGHzc/nhgKColk216d+2FGQUpKhT9lTQe9Y=' "
            "'sha256-pxjvnEN9QBtH978lKYd1oeQrTN890dLQ9KkPRwE5Gho='");
}

}  // namespace
