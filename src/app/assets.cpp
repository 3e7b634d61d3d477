#include "app/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace ql {

const EmbeddedAsset* find_asset(std::string_view path) {
  const std::span<const EmbeddedAsset> assets = embedded_assets();
  const auto it = std::lower_bound(
      assets.begin(), assets.end(), path,
      [](const EmbeddedAsset& asset, std::string_view key) { return asset.path < key; });
  if (it == assets.end() || it->path != path) return nullptr;
  return &*it;
}

std::vector<platform::IconImage> embedded_icon_images() {
  std::vector<platform::IconImage> images;
  for (const EmbeddedIcon& icon : embedded_icons())
    images.push_back({icon.size, icon.png, icon.png_size});
  return images;
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  // A buffer of exactly the recorded size: a longer stream fails for want of room, a shorter
  // one shows in the decoded count.
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.compressed_size, asset.compressed, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

}  // namespace ql
