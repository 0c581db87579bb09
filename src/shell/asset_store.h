#pragma once
// The UI's files, compressed with Brotli into the executable at build time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace lv::shell {

struct AssetEntry {
  std::string_view key;  // absolute path, e.g. "/index.html"
  std::string_view mime;
  std::size_t offset;
  std::size_t stored_size;
  std::size_t original_size;
};

struct Asset {
  std::string key;
  std::string mime;
  std::vector<std::uint8_t> bytes;  // decompressed
};

class AssetStore {
 public:
  AssetStore(std::vector<AssetEntry> entries, const std::uint8_t* blob, std::vector<std::string> script_hashes)
      : entries_(std::move(entries)), blob_(blob), script_hashes_(std::move(script_hashes)) {}

  // The embedded store of this executable (built with the UI, linked into the application).
  static const AssetStore& embedded();

  // The path as asked, then with ".html", then index.html; an error text when even that is missing.
  Result<Asset> lookup(std::string_view path) const;

  bool contains(std::string_view key) const;
  const std::vector<AssetEntry>& entries() const { return entries_; }
  // "'sha256-...'" sources of the pages' scripts, computed at build time.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }

 private:
  std::optional<Asset> load(const AssetEntry& e) const;
  std::vector<AssetEntry> entries_;
  const std::uint8_t* blob_;
  std::vector<std::string> script_hashes_;
};

}  // namespace lv::shell
