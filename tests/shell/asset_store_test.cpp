/*
 * Packs small pages into one Brotli blob with a table of entries, then checks which entry an asset
 * store answers for a request path, and finally checks the store built into the program. Fixture
 * tests call add for each page and then hand the entries and the blob's pointer to an AssetStore.
 * All the add calls come first, because growing the blob may move its bytes and leave that pointer
 * dangling.
 */
#include "shell/asset_store.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace lv::shell {
namespace {

// A store of two small files, compressed the way the build compresses them.
struct Fixture {
  std::vector<std::uint8_t> blob;
  std::vector<AssetEntry> entries;
  void add(std::string_view key, std::string_view mime, const std::string& data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
    // Goes in as the buffer's capacity and comes back as the compressed length.
    size_t n = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const uint8_t*>(data.data()), &n, out.data());
    // Recorded before the insert below, while the blob's size is still this asset's offset: 0 for
    // the first, the first's compressed length for the second.
    entries.push_back({key, mime, blob.size(), n, data.size()});
    blob.insert(blob.end(), out.begin(), out.begin() + static_cast<long>(n));
  }
};

std::string text(const Asset& a) { return {a.bytes.begin(), a.bytes.end()}; }

TEST(AssetStore, LooksUpThePathThenHtmlThenIndex) {
  Fixture f;
  f.add("/index.html", "text/html", "<main>index</main>");
  f.add("/download.html", "text/html", "<main>download</main>");
  f.add("/assets/a.js", "text/javascript", "console.log(1)");
  AssetStore store(f.entries, f.blob.data(), {});
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/", "<main>index</main>"},
      {"/download", "<main>download</main>"},
      {"/download.html", "<main>download</main>"},
      {"/assets/a.js", "console.log(1)"},
      {"/missing.png", "<main>index</main>"},
      {"/assets/../secret", "<main>index</main>"},
  };
  // "/download" has no entry of its own and is answered by "/download.html"; "/missing.png"
  // matches neither way and falls back to the index page.
  for (const auto& c : cases) {
    auto a = store.lookup(c.path);
    ASSERT_TRUE(a.ok()) << c.path << ": " << a.error();
    EXPECT_EQ(text(a.value()), c.body) << c.path;
  }
}

TEST(AssetStore, WithoutIndexAMissingPathIsAnError) {
  Fixture f;
  f.add("/download.html", "text/html", "d");
  AssetStore store(f.entries, f.blob.data(), {});
  auto a = store.lookup("/nothing");
  EXPECT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "asset not found: /nothing");
}

TEST(AssetStore, EmbeddedStoreServesTheBuiltPagesWithScriptHashes) {
  const AssetStore& store = AssetStore::embedded();
  EXPECT_TRUE(store.contains("/index.html"));
  EXPECT_TRUE(store.contains("/download.html"));
  auto index = store.lookup("/");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index.value().mime, "text/html");
  EXPECT_NE(text(index.value()).find("<div id=\"root\"></div>"), std::string::npos);
  // The inline theme script and at least one module script.
  EXPECT_GE(store.script_hashes().size(), 2u);
  for (const auto& h : store.script_hashes()) EXPECT_EQ(h.rfind("'sha256-", 0), 0u) << h;
}

}  // namespace
}  // namespace lv::shell
