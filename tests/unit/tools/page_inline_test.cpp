/*
 * Checks that scripts and style sheets a page refers to are written into the page itself, but only
 * where it would behave the same. References are resolved against the page's key and looked up in
 * a small table of files; a page part that does not qualify comes back unchanged. The last test
 * runs the step over a whole asset table, where the policy hashes must be taken after the scripts
 * are in.
 */
#include "page_inline.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "asset_table.hpp"
#include "inline_scripts.hpp"

namespace {

using ql::embed::inline_page_resources;
using ql::embed::resolve_asset_key;

// Built on the first call and never changed, so the pointers that the lookup hands out stay valid.
// Several entries hold text that must not be written inline, such as an end tag of their own
// element.
const std::map<std::string, std::string>& files() {
  static const std::map<std::string, std::string> kFiles = {
      {"/a.js", "A();"},
      {"/b.js", "B();"},
      {"/sub/c.js", "C();"},
      {"/crlf.js", "x\r\ny\rz"},
      {"/ends.js", "s = '</script>';"},
      {"/comment.js", "// <!-- old"},
      {"/opens.js", "s = '<SCRIPT>';"},
      {"/s.css", "p{color:red}"},
      {"/data.css", "p{background:url( \"data:image/svg+xml,x\")}"},
      {"/image.css", "p{background:url(img.png)}"},
      {"/imports.css", "@import 'x.css';"},
      {"/closes.css", "p{content:'</style>'}"},
  };
  return kFiles;
}

std::string inlined(std::string_view page_key, std::string_view html) {
  // A null result tells the inliner that there is no such file. The key is copied into a string
  // because this map cannot be searched by string_view.
  return inline_page_resources(page_key, html, [](std::string_view key) {
    const auto found = files().find(std::string(key));
    return found == files().end() ? nullptr : &found->second;
  });
}

// The nonce is expected as this literal placeholder. Being a std::string, it lets the table below
// append to it with +.
const std::string kStyle = R"(<style nonce="__QL_STYLE_NONCE__">)";

TEST(PageInline, TakesInWhatMeansTheSameInline) {
  struct Case {
    const char* name;
    const char* page;
    std::string html;
    std::string expected;
  };
  // Only src goes from a script tag; data attributes stay. For "/sub/p.html", "c.js" becomes
  // "/sub/c.js" and its text "C();" is put in. Line breaks turn to LF in the page as well as in
  // the script, so the CR LF after the end tag comes out as LF too.
  const std::vector<Case> cases = {
      {"script", "/p.html", "<script src=\"a.js\"></script>", "<script>A();</script>"},
      {"order kept", "/p.html", "<script src=a.js></script>x<script src='b.js'></script>",
       "<script>A();</script>x<script>B();</script>"},
      {"data attributes kept for currentScript", "/p.html",
       "<script src=\"a.js\" data-bridge=\"float\"></script>",
       "<script data-bridge=\"float\">A();</script>"},
      {"relative to the page's folder", "/sub/p.html", "<script src=\"c.js\"></script>",
       "<script>C();</script>"},
      {"up and absolute", "/sub/p.html",
       "<script src=\"../a.js\"></script><script src=/b.js></script>",
       "<script>A();</script><script>B();</script>"},
      {"line breaks normalised", "/p.html", "<script src=crlf.js></script>\r\n",
       "<script>x\ny\nz</script>\n"},
      {"style sheet", "/p.html", "<link rel=\"stylesheet\" href=\"s.css\">",
       kStyle + "p{color:red}</style>"},
      {"style sheet with a data address", "/p.html", "<link href=data.css rel=Stylesheet>",
       kStyle + "p{background:url( \"data:image/svg+xml,x\")}</style>"},
      {"upper-case tags", "/p.html", "<SCRIPT SRC=a.js></SCRIPT>", "<script>A();</script>"},
  };
  for (const Case& c : cases) EXPECT_EQ(inlined(c.page, c.html), c.expected) << c.name;
}

TEST(PageInline, LeavesAloneWhatWouldChangeOrCannotBeFound) {
  // Each has its reason: defer and async have no effect on a classic inline script, a script's own
  // text is ignored when it has a src, and "</script>" inside the text would end the element
  // early. An address such as img.png is relative to the sheet, so inline it would be resolved
  // against the page instead.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no such file", "<script src=\"none.js\"></script>"},
      {"other origin", "<script src=\"https://x.example/a.js\"></script>"},
      {"network path", "<script src=\"//x.example/a.js\"></script>"},
      {"query", "<script src=\"a.js?v=1\"></script>"},
      {"above the tree", "<script src=\"../a.js\"></script>"},
      {"deferred", "<script src=\"a.js\" defer></script>"},
      {"asynchronous", "<script async src=\"a.js\"></script>"},
      {"module", "<script type=\"module\" src=\"a.js\"></script>"},
      {"character reference in an attribute", "<script src=\"a.js\" data-x=\"&amp;\"></script>"},
      {"text between the tags", "<script src=\"a.js\">B();</script>"},
      {"text that ends the element", "<script src=\"ends.js\"></script>"},
      {"text that opens a comment", "<script src=\"comment.js\"></script>"},
      {"text that opens a script", "<script src=\"opens.js\"></script>"},
      {"commented out", "<!-- <script src=\"a.js\"></script> -->"},
      {"inside a textarea", "<textarea><script src=\"a.js\"></script></textarea>"},
      {"sheet for a medium", "<link rel=\"stylesheet\" href=\"s.css\" media=\"print\">"},
      {"not a sheet", "<link rel=\"icon\" href=\"s.css\">"},
      {"sheet with an image address", "<link rel=\"stylesheet\" href=\"image.css\">"},
      {"sheet with an import", "<link rel=\"stylesheet\" href=\"imports.css\">"},
      {"sheet that ends the element", "<link rel=\"stylesheet\" href=\"closes.css\">"},
  };
  for (const auto& [name, html] : cases) EXPECT_EQ(inlined("/p.html", html), html) << name;
}

TEST(PageInline, ResolvesReferencesInsideTheTree) {
  // An empty key means the reference names nothing in the tree. "/inplace/x.html" with
  // "../bridge.js" drops the file name, then the folder, and gives "/bridge.js". From
  // "/index.html" the same step up leaves the root, so the key is empty, where a browser would
  // stop at the root.
  const std::vector<std::tuple<const char*, const char*, std::string>> cases = {
      {"/index.html", "main/app.js", "/main/app.js"},
      {"/index.html", "./main/./app.js", "/main/app.js"},
      {"/inplace/x.html", "../bridge.js", "/bridge.js"},
      {"/a/b/x.html", "/c.js", "/c.js"},
      {"/index.html", "../x.js", ""},
      {"/index.html", "", ""},
      {"/index.html", "x.js#top", ""},
      {"/index.html", "data:text/javascript,1", ""},
      {"/index.html", "a\\b.js", ""},
  };
  for (const auto& [page, reference, key] : cases)
    EXPECT_EQ(resolve_asset_key(page, reference), key) << page << " + " << reference;
}

// The policy of a page must allow the scripts it took in, and only as they were taken in.
TEST(PageInline, PackedPagesHashTheScriptsTheyTookIn) {
  // The last two fields start empty; packing works on the table in place and fills in the
  // compressed bytes and the page's policy.
  std::vector<ql::embed::AssetFile> assets = {
      {"/a.js", "text/javascript; charset=utf-8", "A();", "", ""},
      {"/p.html", "text/html; charset=utf-8",
       "<script src=\"a.js\"></script><script>own()</script>", "", ""},
  };
  ASSERT_TRUE(ql::embed::pack_assets(assets));
  // The script keeps its own entry, although the page now carries its text.
  EXPECT_EQ(assets[0].content, "A();");
  EXPECT_EQ(assets[1].content, "<script>A();</script><script>own()</script>");
  // Hashes follow page order. Taken before the inlining, they would cover only own(), and the
  // browser would refuse A().
  EXPECT_EQ(assets[1].inline_script_csp,
            ql::embed::sha256_source("A();") + " " + ql::embed::sha256_source("own()"));
  EXPECT_FALSE(assets[1].compressed.empty());
}

}  // namespace
