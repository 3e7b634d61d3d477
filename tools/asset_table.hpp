#pragma once
// Builds the source of the embedded asset table: every file of the page folder, compressed,
// with its media type and, for pages, the hashes of their inline scripts; plus the icons.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ql::embed {

struct AssetFile {
  std::string key;  // "/index.html"
  std::string mime;
  std::string content;
  std::string compressed;
  std::string inline_script_csp;
};

struct IconFile {
  int size = 0;
  std::string png;
};

// The media type sent for a file, by its extension (case-insensitive).
std::string_view mime_type_for(std::string_view path);

// text: a hint to the encoder for UTF-8 content.
Result<std::string> brotli_compress(std::string_view data, bool text);

// Every file under root whose path has no component starting with '.', sorted by key, read
// but not packed.
Result<std::vector<AssetFile>> read_assets(const std::filesystem::path& root);

// Assets sorted by key: each page takes in the scripts and style sheets it names from among
// them (page_inline.hpp) and records the hashes of its inline scripts; then every entry is
// compressed, on all cores, since the highest quality is slow on large images.
Result<void> pack_assets(std::vector<AssetFile>& assets);

// read_assets and pack_assets of one folder.
Result<std::vector<AssetFile>> collect_assets(const std::filesystem::path& root);

Result<std::string> read_whole_file(const std::filesystem::path& path);

// C++ source defining ql::embedded_assets() and ql::embedded_icons().
std::string render_table_source(const std::vector<AssetFile>& assets,
                                const std::vector<IconFile>& icons);

}  // namespace ql::embed
