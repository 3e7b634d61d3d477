// Writes the embedded asset table of the executable:
//   embed_assets --ui <page folder> [--ui <generated folder>]... --out <file.cpp>
//                [--icon <size>=<file.png>]...
// Several page folders form one tree (build-time products such as bundled vendor scripts sit
// beside the sources); a path present in two of them is an error.
// The output is rewritten only when its content changes, so an unchanged page folder does
// not recompile the table.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.hpp"

namespace {

namespace fs = std::filesystem;
using ql::Result;
using ql::embed::IconFile;

// Once parse_options succeeds, ui holds at least one folder, out is not empty and every icon size
// is above zero.
struct Options {
  std::vector<fs::path> ui;
  fs::path out;
  std::vector<std::pair<int, fs::path>> icons;
};

// Reads the arguments as pairs of option and value, so i advances twice per round. Repeated --ui
// and --icon options add entries, while a later --out replaces the earlier one.
Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Comes before the option's name is looked at, so even an unknown option in last place is
    // reported as lacking its value.
    if (i + 1 >= argc) return ql::fail("missing value after " + std::string(arg));
    const std::string_view value = argv[++i];
    if (arg == "--ui") {
      options.ui.emplace_back(value);
    } else if (arg == "--out") {
      options.out = value;
    } else if (arg == "--icon") {
      const std::size_t eq = value.find('=');
      int size = 0;
      // The number must end exactly at the '=': "64=a.png" gives 64, but "64x=a.png" stops at the
      // x and is refused. An empty or overflowing number leaves size at 0, which the check below
      // refuses.
      const bool has_size =
          eq != std::string_view::npos &&
          std::from_chars(value.data(), value.data() + eq, size).ptr == value.data() + eq;
      if (!has_size || size <= 0) {
        return ql::fail("--icon wants <size>=<file.png>, got " + std::string(value));
      }
      options.icons.emplace_back(size, fs::path(value.substr(eq + 1)));
    } else {
      return ql::fail("unknown option " + std::string(arg));
    }
  }
  if (options.ui.empty() || options.out.empty()) return ql::fail("--ui and --out are required");
  return options;
}

Result<void> write_if_changed(const fs::path& path, const std::string& content) {
  // An output that cannot be read, as on a first run, counts as changed.
  if (Result<std::string> old = ql::embed::read_whole_file(path); old && *old == content) {
    return {};
  }
  // The text goes to a neighbouring file that is then renamed over the target, so a failed write
  // leaves the old output in place. The inner block closes the stream before the rename.
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Also catches a failed open or write, because the stream keeps its error state up to here.
    if (!out.flush()) return ql::fail("cannot write " + temp.string());
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) return ql::fail("cannot replace " + path.string() + ": " + ec.message());
  return {};
}

Result<void> run(const Options& options) {
  std::vector<ql::embed::AssetFile> assets;
  for (const fs::path& root : options.ui) {
    Result<std::vector<ql::embed::AssetFile>> found = ql::embed::read_assets(root);
    if (!found) return found.error();
    for (auto& asset : found.value()) assets.push_back(std::move(asset));
  }
  // Each folder arrives sorted, but the joined list is not. The duplicate check needs equal keys
  // side by side, and pack_assets finds files by binary search.
  std::sort(assets.begin(), assets.end(),
            [](const auto& a, const auto& b) { return a.key < b.key; });
  for (std::size_t i = 1; i < assets.size(); ++i) {
    if (assets[i].key == assets[i - 1].key) return ql::fail("two files for " + assets[i].key);
  }
  // Packing waits until all folders are merged, so a page from one can take in a script from
  // another.
  if (Result<void> packed = ql::embed::pack_assets(assets); !packed) return packed.error();
  std::vector<IconFile> icons;
  for (const auto& [size, path] : options.icons) {
    Result<std::string> png = ql::embed::read_whole_file(path);
    if (!png) return png.error();
    if (png->empty()) return ql::fail("empty icon " + path.string());
    icons.push_back(IconFile{size, std::move(png).value()});
  }
  return write_if_changed(options.out, ql::embed::render_table_source(assets, icons));
}

}  // namespace

int main(int argc, char** argv) {
  Result<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "embed_assets: %s\n", options.error().message.c_str());
    // Status 2 stands for a bad command line, 1 for a failure in the work itself.
    return 2;
  }
  if (Result<void> done = run(*options); !done) {
    std::fprintf(stderr, "embed_assets: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
