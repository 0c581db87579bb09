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
    size_t n = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const uint8_t*>(data.data()), &n, out.data());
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
  for (const auto& c : cases) {
    std::string error;
    auto a = store.lookup(c.path, error);
    ASSERT_TRUE(a) << c.path << ": " << error;
    EXPECT_EQ(text(*a), c.body) << c.path;
  }
}

TEST(AssetStore, WithoutIndexAMissingPathIsAnError) {
  Fixture f;
  f.add("/download.html", "text/html", "d");
  AssetStore store(f.entries, f.blob.data(), {});
  std::string error;
  EXPECT_FALSE(store.lookup("/nothing", error));
  EXPECT_EQ(error, "asset not found: /nothing");
}

TEST(AssetStore, EmbeddedStoreServesTheBuiltPagesWithScriptHashes) {
  const AssetStore& store = AssetStore::embedded();
  EXPECT_TRUE(store.contains("/index.html"));
  EXPECT_TRUE(store.contains("/download.html"));
  std::string error;
  auto index = store.lookup("/", error);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime, "text/html");
  EXPECT_NE(text(*index).find("<div id=\"root\"></div>"), std::string::npos);
  // The inline theme script and at least one module script.
  EXPECT_GE(store.script_hashes().size(), 2u);
  for (const auto& h : store.script_hashes()) EXPECT_EQ(h.rfind("'sha256-", 0), 0u) << h;
}

}  // namespace
}  // namespace lv::shell
