// The table compiled into the program, checked against the page folder it was built from.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/assets.hpp"
#include "core/concat.hpp"
#include "html_scan.hpp"
#include "inline_scripts.hpp"
#include "page_inline.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file of the page folders (the sources and the bundled vendor scripts) that is not
// hidden, by its key ("/index.html").
std::map<std::string, fs::path> page_folder_files() {
  std::map<std::string, fs::path> files;
  // Both roots share one key space. If a relative path exists in both, the generated folder's file
  // wins, because it is visited second and the assignment overwrites.
  for (const fs::path& root : {fs::path(QL_UI_SOURCE_DIR), fs::path(QL_UI_GENERATED_DIR)}) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->path().filename().string().starts_with('.')) {
        // Keeps the iterator out of a hidden folder, so nothing below it is listed either. It has
        // to be called before the iterator advances.
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) {
        // The key is the path below the root with forward slashes and a leading one: js/a.js under
        // a root becomes "/js/a.js".
        files[ql::concat("/", it->path().lexically_relative(root).generic_string())] = it->path();
      }
    }
  }
  return files;
}

// Pages as the table builder makes them from their files: with the scripts and style sheets
// they name taken in.
std::string expected_content(const std::string& key, const std::map<std::string, fs::path>& files) {
  // at() throws for an unknown key; the caller checks that the key exists first.
  const std::string content = read_file(files.at(key));
  if (!key.ends_with(".html")) return content;
  // Owns the texts whose addresses the callback hands out. Map nodes do not move when others are
  // added, so earlier pointers stay valid, and a name asked for twice gets the text already
  // stored.
  std::map<std::string, std::string> texts;
  return ql::embed::inline_page_resources(key, content, [&](std::string_view name) {
    const auto file = files.find(std::string(name));
    // The cast gives both returns of the lambda the same type, which its deduced return type
    // requires. Null tells the inliner that no file has that name.
    if (file == files.end()) return static_cast<const std::string*>(nullptr);
    const std::string* text = &texts.emplace(file->first, read_file(file->second)).first->second;
    return text;
  });
}

TEST(EmbeddedTable, HoldsExactlyThePageFolder) {
  const std::map<std::string, fs::path> files = page_folder_files();
  // Starts as the full folder and loses each key found in the table. What remains at the end was
  // not embedded, so the comparison works in both directions.
  std::map<std::string, fs::path> unseen = files;
  for (const ql::EmbeddedAsset& asset : ql::embedded_assets()) {
    const std::string key(asset.path);
    ASSERT_TRUE(files.contains(key)) << key << " is embedded but not in the page folder";
    unseen.erase(key);
    const std::optional<std::string> bytes = ql::decompress_asset(asset);
    ASSERT_TRUE(bytes.has_value()) << key;
    // Compared inside EXPECT_TRUE so that a mismatch prints the key and not the contents of both
    // files.
    EXPECT_TRUE(*bytes == expected_content(key, files)) << key << " differs from its file";
  }
  for (const auto& [key, path] : unseen) ADD_FAILURE() << key << " was not embedded";
}

// A script or sheet a page still loads by its address costs a request during the page's boot;
// one that cannot be taken in shows here, with its page.
TEST(EmbeddedTable, EveryPageArrivesWhole) {
  for (const ql::EmbeddedAsset& asset : ql::embedded_assets()) {
    if (!asset.path.ends_with(".html")) continue;
    // Scans the embedded text, not the file on disk, because the scripts and sheets are taken in
    // when the table is built. Data that cannot be decompressed scans as empty here;
    // HoldsExactlyThePageFolder is the test that fails on it.
    const std::string text = ql::decompress_asset(asset).value_or("");
    for (const ql::embed::HtmlStartTag& tag : ql::embed::scan_start_tags(text)) {
      EXPECT_FALSE(tag.name == "script" && tag.attribute("src"))
          << asset.path << " loads " << tag.attribute("src")->value;
      // Counts any link with an href, whatever its rel, so an icon link would fail as a style
      // sheet does.
      EXPECT_FALSE(tag.name == "link" && tag.attribute("href"))
          << asset.path << " loads " << tag.attribute("href")->value;
    }
  }
}

TEST(EmbeddedTable, IsSortedAndFoundByPath) {
  const auto assets = ql::embedded_assets();
  for (std::size_t i = 1; i < assets.size(); ++i) {
    // Strictly less, so a path that occurs twice fails as well as one out of order.
    EXPECT_LT(assets[i - 1].path, assets[i].path);
  }
  for (const ql::EmbeddedAsset& asset : assets) {
    // Compares addresses: the lookup must return the table's own entry, not an equal copy.
    EXPECT_EQ(ql::find_asset(asset.path), &asset) << asset.path;
    // Lookup takes the exact key only. For "/index.html", neither "index.html" nor "/index.htmlx"
    // may find anything.
    const std::string without_slash(asset.path.substr(1));
    EXPECT_EQ(ql::find_asset(without_slash), nullptr) << asset.path;
    EXPECT_EQ(ql::find_asset(std::string(asset.path) + "x"), nullptr) << asset.path;
  }
  EXPECT_EQ(ql::find_asset("/no/such/file.html"), nullptr);
  EXPECT_EQ(ql::find_asset(""), nullptr);
}

TEST(EmbeddedTable, PagesCarryTheHashesOfTheirInlineScripts) {
  for (const ql::EmbeddedAsset& asset : ql::embedded_assets()) {
    const std::string text = ql::decompress_asset(asset).value_or("");
    if (asset.path.ends_with(".html")) {
      EXPECT_EQ(asset.mime, "text/html; charset=utf-8") << asset.path;
      // The hashes are computed again from the decompressed page, so they cover scripts that were
      // taken in from files as well as those written in the page.
      EXPECT_EQ(asset.inline_script_csp, ql::embed::inline_script_csp(text)) << asset.path;
    } else {
      EXPECT_EQ(asset.inline_script_csp, "") << asset.path;
    }
  }
}

// Reads the byte order PNG uses: 00 00 01 00 gives 256. Each byte is widened to 32 unsigned bits
// first, since shifting a promoted int by 24 could run into its sign bit.
std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

TEST(EmbeddedIcons, SixSquarePngsOfTheirStatedSize) {
  const auto icons = ql::embedded_icons();
  // Must stop on a wrong count, because the loop uses the icon's index to read the six entries of
  // sizes.
  ASSERT_EQ(icons.size(), 6u);
  const int sizes[] = {16, 32, 48, 64, 128, 256};
  for (std::size_t i = 0; i < icons.size(); ++i) {
    const ql::EmbeddedIcon& icon = icons[i];
    EXPECT_EQ(icon.size, sizes[i]);
    // 33 bytes are the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum), and 12 are an empty IEND chunk. More than their sum keeps the fixed offsets below
    // inside the data.
    ASSERT_GT(icon.png_size, 33u + 12u) << icon.size;
    const unsigned char* p = icon.png;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(big_endian(p + 8), 13u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 12), 4), "IHDR");
    EXPECT_EQ(big_endian(p + 16), static_cast<std::uint32_t>(icon.size)) << "width";
    EXPECT_EQ(big_endian(p + 20), static_cast<std::uint32_t>(icon.size)) << "height";
    EXPECT_EQ(p[24], 8) << "bits per channel";
    EXPECT_EQ(p[25], 6) << "colour type RGBA";
    // The last chunk has no data, so its length, type and checksum fill exactly the final 12
    // bytes. Finding it there shows the image was not cut short and has nothing after it.
    const unsigned char* end = p + icon.png_size - 12;
    EXPECT_EQ(big_endian(end), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(end + 4), 4), "IEND");
  }
}

}  // namespace
