// The table builder run on a fixture folder: which files it takes, their types and their
// compressed form, read back through the shell's own decompression.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/assets.hpp"
#include "asset_table.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ql::embed::AssetFile;

// The fixture's page.html lies beside this folder, not in it, so it is missing from the keys
// expected below.
const fs::path kTree = fs::path(QL_ASSET_FIXTURE_DIR) / "tree";

// The result borrows the compressed bytes, so the AssetFile must outlive it and stay unchanged.
// The packed size comes before the unpacked one, which decompression is checked against.
ql::EmbeddedAsset as_embedded(const AssetFile& file) {
  return ql::EmbeddedAsset{file.key,
                           file.mime,
                           reinterpret_cast<const unsigned char*>(file.compressed.data()),
                           file.compressed.size(),
                           file.content.size(),
                           file.inline_script_csp};
}

TEST(AssetBuilder, TakesEveryVisibleFileSortedByKey) {
  const auto assets = ql::embed::collect_assets(kTree);
  ASSERT_TRUE(assets.ok()) << assets.error().message;
  std::vector<std::string> keys;
  for (const AssetFile& a : *assets) keys.push_back(a.key);
  // The whole list is compared, so a file wrongly taken in fails the test as much as a missing
  // one. Keys start with a slash, keep their case, and include the empty file.
  EXPECT_EQ(keys, (std::vector<std::string>{"/data.bin", "/empty.txt", "/index.html",
                                            "/pet/avatars/Fox.PNG", "/z/deep/style.css"}));
}

TEST(AssetBuilder, CompressedEntriesDecompressToTheFiles) {
  const auto assets = ql::embed::collect_assets(kTree);
  ASSERT_TRUE(assets.ok()) << assets.error().message;
  for (const AssetFile& a : *assets) {
    // The leading slash has to go: joining a path with an absolute one drops the left side, so
    // kTree / "/data.bin" would be just "/data.bin".
    const auto original = ql::embed::read_whole_file(kTree / a.key.substr(1));
    ASSERT_TRUE(original.ok()) << a.key;
    EXPECT_EQ(a.content, *original) << a.key;
    const auto unpacked = ql::decompress_asset(as_embedded(a));
    // An empty file must unpack to an empty string, which is a value and differs from the nullopt
    // of a failure.
    ASSERT_TRUE(unpacked.has_value()) << a.key;
    EXPECT_EQ(*unpacked, *original) << a.key;
  }
}

TEST(AssetBuilder, RecordsTypesAndPageHashes) {
  const auto assets = ql::embed::collect_assets(kTree);
  ASSERT_TRUE(assets.ok()) << assets.error().message;
  auto find = [&](std::string_view key) {
    return *std::find_if(assets->begin(), assets->end(),
                         [&](const AssetFile& a) { return a.key == key; });
  };
  EXPECT_EQ(find("/index.html").mime, "text/html; charset=utf-8");
  EXPECT_EQ(find("/index.html").inline_script_csp,
            "'sha256-U1BU0BfAhaBREBgsEDDctSYokOF3U7hQUIj6mrtukfw='");
  EXPECT_EQ(find("/pet/avatars/Fox.PNG").mime, "image/png");
  // Only the page carries script hashes here; an image has an empty policy entry. Its upper-case
  // extension still gives the PNG type.
  EXPECT_EQ(find("/pet/avatars/Fox.PNG").inline_script_csp, "");
  EXPECT_EQ(find("/data.bin").mime, "application/octet-stream");
}

TEST(AssetBuilder, EmptyFolderGivesEmptyTableAndMissingFolderFails) {
  ql::test::TempDir dir;
  // A folder with no files is a success with an empty table; only a folder that does not exist is
  // an error.
  const auto empty = ql::embed::collect_assets(dir.path());
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(ql::embed::collect_assets(dir / "missing").ok());
}

TEST(AssetBuilder, MimeTypesByExtension) {
  // Only the last extension of the last path component counts, in either case: "/archive.js.gz" is
  // judged by gz, "/dir.js/file" has none, and the leading dot of "/.js" starts a name, not an
  // extension. Whatever is not recognised falls back to octet-stream.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/engine.js", "text/javascript; charset=utf-8"},
      {"/pet/sprite-pet.mjs", "text/javascript; charset=utf-8"},
      {"/a.css", "text/css; charset=utf-8"},
      {"/a.json", "application/json"},
      {"/pet/avatars/fox.png", "image/png"},
      {"/pet/animations/fox_idle.webp", "image/webp"},
      {"/icon.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/font.woff2", "font/woff2"},
      {"/ppocr_keys.txt", "text/plain; charset=utf-8"},
      {"/ort.wasm", "application/wasm"},
      {"/UPPER.HTML", "text/html; charset=utf-8"},
      {"/noext", "application/octet-stream"},
      {"/.js", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/archive.js.gz", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(ql::embed::mime_type_for(path), mime) << path;
}

TEST(AssetDecompression, FailsCleanlyOnAnyMismatch) {
  std::string original;
  // Gives "0 856 703 ...", since 7919 % 1009 is 856 and 15838 % 1009 is 703. The numbers repeat
  // only after 1009 steps, so the packed form has enough bytes to cut and damage.
  for (int i = 0; i < 2000; ++i) original += std::to_string(i * 7919 % 1009) + ' ';
  const auto packed = ql::embed::brotli_compress(original, true);
  ASSERT_TRUE(packed.ok());
  const auto* bytes = reinterpret_cast<const unsigned char*>(packed->data());
  const ql::EmbeddedAsset good{"/a.txt", "text/plain", bytes, packed->size(), original.size(), ""};
  // The untouched entry has to work first, so that each failure below comes from the one thing
  // changed in its copy.
  ASSERT_EQ(ql::decompress_asset(good), original);

  ql::EmbeddedAsset longer_than_recorded = good;
  // The stream now unpacks to one byte more than the entry records, and in the next copy to one
  // byte fewer.
  longer_than_recorded.size = original.size() - 1;
  ql::EmbeddedAsset shorter_than_recorded = good;
  shorter_than_recorded.size = original.size() + 1;
  ql::EmbeddedAsset truncated = good;
  truncated.compressed_size = packed->size() - 1;
  std::string garbage = *packed;
  // XOR with a nonzero value is sure to change the byte. garbage is a copy of its own, so the
  // entries that point into packed keep intact data.
  garbage[garbage.size() / 2] = static_cast<char>(garbage[garbage.size() / 2] ^ 0x5a);
  ql::EmbeddedAsset corrupted = good;
  corrupted.compressed = reinterpret_cast<const unsigned char*>(garbage.data());

  EXPECT_FALSE(ql::decompress_asset(longer_than_recorded).has_value());
  EXPECT_FALSE(ql::decompress_asset(shorter_than_recorded).has_value());
  EXPECT_FALSE(ql::decompress_asset(truncated).has_value());
  // Brotli carries no checksum: damage that keeps the length can only be noticed by the
  // content, so all that is asked is a clean return without the original bytes.
  EXPECT_NE(ql::decompress_asset(corrupted), std::optional<std::string>(original));
}

}  // namespace
