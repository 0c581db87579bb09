/*
 * Turns a page's path into decompressed bytes: lookup tries up to three keys in order, and the
 * first matching entry goes to load, which unpacks its slice of the shared blob.
 */
#include "shell/asset_store.h"

#include <brotli/decode.h>

namespace lv::shell {

bool AssetStore::contains(std::string_view key) const {
  for (const auto& e : entries_)
    if (e.key == key) return true;
  return false;
}

std::optional<Asset> AssetStore::load(const AssetEntry& e) const {
  Asset a{std::string(e.key), std::string(e.mime), std::vector<std::uint8_t>(e.original_size)};
  size_t out_size = a.bytes.size();
  if (BrotliDecoderDecompress(e.stored_size, blob_ + e.offset, &out_size, a.bytes.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != e.original_size)
    return std::nullopt;
  return a;
}

Result<Asset> AssetStore::lookup(std::string_view path) const {
  std::string requested = path.empty() || path == "/" ? "/index.html" : std::string(path);
  if (requested.front() != '/') requested.insert(requested.begin(), '/');
  // "/about" is tried as "/about", then "/about.html", then "/index.html".
  for (const std::string& key : {requested, requested + ".html", std::string("/index.html")}) {
    for (const auto& e : entries_) {
      if (e.key != key) continue;
      // A matching entry that fails to decompress ends the search with an error instead of falling
      // through to the next key.
      if (auto a = load(e)) return Result<Asset>::success(std::move(*a));
      return Result<Asset>::failure("asset not found: " + std::string(path));
    }
  }
  return Result<Asset>::failure("asset not found: " + std::string(path));
}

}  // namespace lv::shell
