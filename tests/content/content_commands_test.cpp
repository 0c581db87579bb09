// The content commands through the dispatcher, reading from a loopback store.
#include <gtest/gtest.h>

#include "content/content_service.h"
#include "content/layer_presets.h"
#include "content/support/loopback_store.h"
#include "core/sha256.h"
#include "support/app_harness.h"

namespace lv::content {
namespace {

using lv::test::LoopbackStore;

// Both names are on the allow list, as the successful downloads below show; the cases vary the
// spelling of the first one to get refused.
const std::string kReset = "settings_reset-nrfmicro_13-fw.uf2";
const std::string kMain = "quorin_ac-nrfmicro_13-fw.uf2";

// Runs each command from the dispatcher table through ContentService to a real TLS server on
// loopback, with fresh keys, certificates and store folder for every test.
class ContentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lv::test::make_temp_dir("commands");
    lv::test::TestPki pki(dir_ / "pki");
    ca_ = pki.ca_pem();
    // The certificate is issued for the same host name that `source` is given below, and `ca_` is
    // the root that signed it, so the client's TLS check can succeed.
    const auto [cert, key] = pki.issue(lv::test::kStoreHost);
    store_ = std::make_unique<LoopbackStore>(dir_ / "store", LoopbackStore::Options{cert, key, ""});
    signer_ = std::make_unique<lv::test::OpensslSigner>(dir_ / "signer");

    // The service holds on to the harness's runtime and shell, and gets an empty list of mount
    // roots because no case here writes to a drive.
    content_ = std::make_unique<ContentService>(
        h_.runtime, ContentShell{h_.shell, h_.shell},
        ContentSettings{store_->source(ca_, lv::test::kStoreHost), signer_->public_key_base64()},
        std::make_shared<MountRootDrives>(std::vector<std::filesystem::path>{}));
    install_content_commands(h_.table, *content_);
  }
  void TearDown() override {
    // The store works out of a folder below `dir_`, so it is stopped before that folder is
    // removed.
    store_.reset();
    lv::test::fs::remove_all(dir_);
  }

  // A command missing from the table fails the expectation and then yields an error answer, so the
  // test goes on without reading an empty optional.
  Answer call(const char* name, json args) {
    auto answer = h_.try_call(name, std::move(args));
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Answer::error("no such command"));
  }

  // Puts the detached signature beside the manifest under the same key plus ".sig". The signature
  // covers the exact bytes of `manifest`; the newline after it is not part of it and has to be
  // tolerated by the reader.
  void publish_signed(const std::string& key, const std::string& manifest) {
    store_->put(key, manifest);
    store_->put(key + ".sig", signer_->sign_base64(manifest) + "\n");
  }

  lv::test::fs::path dir_;
  std::string ca_;
  std::unique_ptr<LoopbackStore> store_;
  std::unique_ptr<lv::test::OpensslSigner> signer_;
  // Declared before `content_`, so it is destroyed after it: the service uses the harness's
  // runtime and shell until its own end.
  lv::test::AppHarness h_;
  std::unique_ptr<ContentService> content_;
};

TEST_F(ContentCommands, AnswerTheVerifiedManifestsAsText) {
  const std::string firmware = "{\"version\":\"v1-fw-20250301\",\"files\":[]}";
  // The trailing newline is deliberate: the answer must be the signed bytes as they are, not a
  // trimmed or re-serialised copy.
  const std::string app = "{\"version\":\"2025 spring\",\"app_version\":\"1.1.6\"}\n";
  publish_signed("Lumivorne/fw/latest.json", firmware);
  publish_signed("Lumivorne/app/latest.json", app);

  Answer fw = call("fetch_firmware_manifest", json::object());
  ASSERT_TRUE(fw.ok) << fw.value;
  EXPECT_EQ(fw.value, firmware);
  Answer ap = call("fetch_app_manifest", json::object());
  ASSERT_TRUE(ap.ok) << ap.value;
  EXPECT_EQ(ap.value, app);

  // A manifest whose signature is for other bytes never reaches the page.
  store_->put("Lumivorne/fw/latest.json", firmware + " ");
  Answer tampered = call("fetch_firmware_manifest", json::object());
  EXPECT_FALSE(tampered.ok);
  EXPECT_EQ(tampered.value, "Manifest signature verification failed");

  // Settings replaced at run time apply to the next fetch: the app manifest accepted a moment ago
  // is still in the store with its signature, yet is now refused.
  content_->set_settings({store_->source(ca_, lv::test::kStoreHost), ""});
  Answer unkeyed = call("fetch_app_manifest", json::object());
  EXPECT_FALSE(unkeyed.ok);
  EXPECT_EQ(unkeyed.value, "Manifest verification key is not configured in this build");
}

TEST_F(ContentCommands, DownloadOnlyAllowListedImagesCheckedByHash) {
  const std::string reset_image(3000, 'r'), main_image(5000, 'm');
  store_->put("Lumivorne/fw/" + kReset, reset_image);
  store_->put("Lumivorne/fw/" + kMain, main_image);
  // These two objects exist so that a refusal below cannot be a mere 404: the upper-case name is
  // really there, and "Lumivorne/fw/../" plus the reset name would resolve to the second one.
  store_->put("Lumivorne/fw/settings_reset-nrfmicro_13-fw.UF2", reset_image);
  store_->put("Lumivorne/settings_reset-nrfmicro_13-fw.uf2", reset_image);
  const std::string reset_hash = sha256_hex(sha256_digest(lv::test::to_bytes(reset_image)));
  const std::string main_hash = sha256_hex(sha256_digest(lv::test::to_bytes(main_image)));

  struct Case {
    std::string name;
    std::string sha256;
    const char* error;     // nullptr: the image comes back
    std::size_t requests;  // requests the store saw for this call
  };
  // The order of checks shows in the errors. The key's form comes first, so "../x" fails on its
  // path and not on its hash; then the allow list, both with 0 requests. The hash is looked at
  // only after the download, so even "not a hash" costs 1 request. The last case shows that blanks
  // around a hash are ignored.
  const Case cases[] = {
      {"settings_reset-nrfmicro_13-fw.UF2", reset_hash, "Firmware asset is not allowlisted", 0},
      {"fw/" + kReset, reset_hash, "Firmware asset is not allowlisted", 0},
      {"../" + kReset, reset_hash, "Invalid OSS object key", 0},
      {"../x", "", "Invalid OSS object key", 0},
      {std::string(129, 'a'), reset_hash, "Invalid OSS object key", 0},
      {kReset, main_hash, "SHA-256 mismatch", 1},
      {kReset, "not a hash", "A valid SHA-256 is required", 1},
      {kReset, reset_hash, nullptr, 1},
      {kMain, " " + main_hash + "\n", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.sha256);
    // The store's request list grows over all cases, so each one is measured by the difference.
    const std::size_t before = store_->requests().size();
    Answer a = call("download_firmware_asset", json{{"name", c.name}, {"sha256", c.sha256}});
    EXPECT_EQ(store_->requests().size() - before, c.requests);
    if (c.error) {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.value, c.error);
    } else {
      ASSERT_TRUE(a.ok) << a.value;
      ASSERT_TRUE(a.value.is_array());
      // The image travels as a JSON array of byte values, not as a string.
      const Bytes got = a.value.get<Bytes>();
      EXPECT_EQ(std::string(got.begin(), got.end()), c.name == kReset ? reset_image : main_image);
    }
  }
}

TEST_F(ContentCommands, ReadPresetTextsBesideTheIndex) {
  store_->put("Lumivorne/layers/index.json", "{\"presets\":[{\"id\":\"music\"}]}");
  store_->put("Lumivorne/layers/music.json", "{\"schema\":1,\"name\":\"\xe7\xbd\x91\"}");
  // A lone 0xC3 opens a two-byte UTF-8 sequence that never ends, so the file downloads but cannot
  // become text.
  store_->put("Lumivorne/layers/bad.json", "\xc3");
  // Its content differs from that of music.json one folder up, so dropping the "sub/" part would
  // be noticed.
  store_->put("Lumivorne/layers/sub/music.json", "{\"sub\":1}");
  // The limit is inclusive: a file of exactly kPresetLimit bytes passes, and one byte more is
  // refused.
  store_->put("Lumivorne/layers/limit.json", std::string(kPresetLimit, ' '));
  store_->put("Lumivorne/layers/over.json", std::string(kPresetLimit + 1, ' '));

  Answer index = call("fetch_layer_preset_index", json::object());
  ASSERT_TRUE(index.ok) << index.value;
  EXPECT_EQ(index.value, "{\"presets\":[{\"id\":\"music\"}]}");

  struct Case {
    std::string file;
    const char* error;     // nullptr: the file's text
    std::size_t requests;  // downloads the call makes
  };
  // Name checks cost no request. The extension is case-sensitive and needs its dot, so "json" is
  // refused while ".json" passes and gets a 404. The length counts the whole file name: 187 + 5 =
  // 192 characters still reach the store, 188 + 5 = 193 do not.
  const Case cases[] = {
      {"music.json", nullptr, 1},
      {"sub/music.json", nullptr, 1},
      {"limit.json", nullptr, 1},
      {"over.json", "download is larger than the allowed limit", 1},
      {"music.JSON", "Preset file must be JSON", 0},
      {"json", "Preset file must be JSON", 0},
      {".json", "HTTP 404", 1},
      {"../x.json", "Invalid OSS object key", 0},
      {"sub/../music.json", "Invalid OSS object key", 0},
      {"/music.json", "Invalid OSS object key", 0},
      {"a?b.json", "Invalid OSS object key", 0},
      {std::string(188, 'a') + ".json", "Invalid OSS object key", 0},
      {std::string(187, 'a') + ".json", "HTTP 404", 1},
      {"missing.json", "HTTP 404", 1},
      {"bad.json", "incomplete utf-8 byte sequence from index 0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::size_t before = store_->requests().size();
    Answer a = call("fetch_layer_preset", json{{"file", c.file}});
    EXPECT_EQ(store_->requests().size() - before, c.requests);
    if (c.error) {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.value, c.error);
    } else if (c.file == "sub/music.json") {
      ASSERT_TRUE(a.ok) << a.value;
      EXPECT_EQ(a.value, "{\"sub\":1}");
      // The path the store saw proves that the subfolder was kept in the request.
      EXPECT_EQ(store_->requests().back(), "/Lumivorne/layers/sub/music.json");
    } else if (c.file == "limit.json") {
      ASSERT_TRUE(a.ok) << a.value;
      // Only the size is compared, which keeps a failure from printing the whole file.
      EXPECT_EQ(a.value.get<std::string>().size(), kPresetLimit);
    } else {
      ASSERT_TRUE(a.ok) << a.value;
      EXPECT_EQ(a.value, "{\"schema\":1,\"name\":\"\xe7\xbd\x91\"}");
    }
  }
}

}  // namespace
}  // namespace lv::content
