#include "asset_table.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "inline_scripts.hpp"
#include "page_inline.hpp"

namespace ql::embed {
namespace {

namespace fs = std::filesystem;

constexpr int kBrotliQuality = 11;

std::string lower_ascii(std::string_view in) {
  std::string out(in);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_text_type(std::string_view mime) {
  return mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml";
}

bool is_page(std::string_view key) {
  return lower_ascii(key).ends_with(".html");
}

bool hidden(const fs::path& relative) {
  for (const fs::path& part : relative) {
    if (part.native().starts_with('.')) return true;
  }
  return false;
}

// A three-digit octal escape never merges with the next character (a "\x" escape would take
// every hex digit that follows), and keeps the generated file plain ASCII.
void append_octal(std::string& out, unsigned char b) {
  static constexpr char kDigits[] = "01234567";
  out += '\\';
  out += kDigits[(b >> 6) & 7];
  out += kDigits[(b >> 3) & 7];
  out += kDigits[b & 7];
}

// Binary data: every byte escaped, in lines of per_line bytes.
void append_literal(std::string& out, std::string_view bytes, std::size_t per_line) {
  if (bytes.empty()) {
    out += "\"\"";
    return;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % per_line == 0) out += i == 0 ? "\"" : "\"\n    \"";
    append_octal(out, static_cast<unsigned char>(bytes[i]));
  }
  out += '"';
}

// Short texts stay readable: printable ASCII as itself, the rest as octal escapes.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      append_octal(out, b);
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  const std::string name = lower_ascii(path.substr(path.find_last_of('/') + 1));
  for (const auto& [extension, mime] : kTypes) {
    if (name.size() > extension.size() && name.ends_with(extension)) return mime;
  }
  return "application/octet-stream";
}

Result<std::string> brotli_compress(std::string_view data, bool text) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(data.size());
  if (capacity == 0) return fail("input too large for one Brotli stream");
  std::string out(capacity, '\0');
  const BrotliEncoderMode mode = text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC;
  if (!BrotliEncoderCompress(kBrotliQuality, BROTLI_DEFAULT_WINDOW, mode, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &capacity,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return fail("Brotli compression failed");
  }
  out.resize(capacity);
  return out;
}

Result<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path.string());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + path.string());
  return content;
}

Result<std::vector<AssetFile>> read_assets(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return fail("not a folder: " + root.string());

  std::vector<AssetFile> assets;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) return fail("cannot list " + root.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail("cannot list " + root.string() + ": " + ec.message());
    const fs::path relative = it->path().lexically_relative(root);
    std::error_code status_ec;  // an entry that cannot be examined is no file to embed
    if (hidden(relative)) {
      if (it->is_directory(status_ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(status_ec)) continue;
    AssetFile asset;
    asset.key = "/" + relative.generic_string();
    asset.mime = std::string(mime_type_for(asset.key));
    Result<std::string> content = read_whole_file(it->path());
    if (!content) return content.error();
    asset.content = std::move(content).value();
    assets.push_back(std::move(asset));
  }
  if (ec) return fail("cannot list " + root.string() + ": " + ec.message());
  std::sort(assets.begin(), assets.end(),
            [](const AssetFile& a, const AssetFile& b) { return a.key < b.key; });
  return assets;
}

Result<void> pack_assets(std::vector<AssetFile>& assets) {
  // Pages first take in their scripts and sheets as the files are (not as other pages made
  // them), then their inline scripts, the taken-in ones among them, are hashed.
  std::vector<std::string> pages(assets.size());
  for (std::size_t i = 0; i < assets.size(); ++i) {
    if (!is_page(assets[i].key)) continue;
    pages[i] =
        inline_page_resources(assets[i].key, assets[i].content, [&assets](std::string_view key) {
          const auto found =
              std::lower_bound(assets.begin(), assets.end(), key,
                               [](const AssetFile& a, std::string_view k) { return a.key < k; });
          return found != assets.end() && found->key == key ? &found->content : nullptr;
        });
  }
  for (std::size_t i = 0; i < assets.size(); ++i) {
    if (!is_page(assets[i].key)) continue;
    assets[i].content = std::move(pages[i]);
    assets[i].inline_script_csp = inline_script_csp(assets[i].content);
  }

  std::atomic<std::size_t> next{0};
  std::mutex failure_lock;
  std::string failure;
  auto work = [&] {
    for (std::size_t i = next++; i < assets.size(); i = next++) {
      Result<std::string> packed = brotli_compress(assets[i].content, is_text_type(assets[i].mime));
      if (packed) {
        assets[i].compressed = std::move(packed).value();
      } else {
        std::lock_guard lock(failure_lock);
        failure = assets[i].key + ": " + packed.error().message;
      }
    }
  };
  const std::size_t workers =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, assets.size() + 1);
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  threads.clear();
  if (!failure.empty()) return fail(failure);
  return {};
}

Result<std::vector<AssetFile>> collect_assets(const fs::path& root) {
  QL_TRY_ASSIGN(std::vector<AssetFile> assets, read_assets(root));
  QL_TRY(pack_assets(assets));
  return assets;
}

std::string render_table_source(const std::vector<AssetFile>& assets,
                                const std::vector<IconFile>& icons) {
  std::string out;
  out +=
      "// Generated by embed_assets from the page folder and the icon; do not edit.\n"
      "#include \"app/assets.hpp\"\n\n"
      "namespace ql {\nnamespace {\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out += "// " + std::to_string(assets[i].content.size()) + " bytes\n";
    out += "const unsigned char kAsset" + std::to_string(i) + "[] =\n    ";
    append_literal(out, assets[i].compressed, 32);
    out += ";\n\n";
  }
  for (const IconFile& icon : icons) {
    out += "const unsigned char kIcon" + std::to_string(icon.size) + "[] =\n    ";
    append_literal(out, icon.png, 32);
    out += ";\n\n";
  }
  if (!assets.empty()) {
    out += "const EmbeddedAsset kAssets[] = {\n";
    for (std::size_t i = 0; i < assets.size(); ++i) {
      const AssetFile& a = assets[i];
      out += "    {" + literal(a.key) + ", " + literal(a.mime) + ", kAsset" + std::to_string(i) +
             ", " + std::to_string(a.compressed.size()) + ", " + std::to_string(a.content.size()) +
             ", " + literal(a.inline_script_csp) + "},\n";
    }
    out += "};\n\n";
  }
  if (!icons.empty()) {
    out += "const EmbeddedIcon kIcons[] = {\n";
    for (const IconFile& icon : icons) {
      out += "    {" + std::to_string(icon.size) + ", kIcon" + std::to_string(icon.size) + ", " +
             std::to_string(icon.png.size()) + "},\n";
    }
    out += "};\n\n";
  }
  out += "}  // namespace\n\n";
  out += "std::span<const EmbeddedAsset> embedded_assets() { return ";
  out += assets.empty() ? "{}" : "kAssets";
  out += "; }\n";
  out += "std::span<const EmbeddedIcon> embedded_icons() { return ";
  out += icons.empty() ? "{}" : "kIcons";
  out += "; }\n\n}  // namespace ql\n";
  return out;
}

}  // namespace ql::embed
