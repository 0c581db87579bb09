// Ed25519 manifest signatures: RFC 8032 vectors, openssl-made signatures and fetches from a loopback store.
#include "content/signed_manifest.h"

#include <gtest/gtest.h>

#include "content/support/loopback_store.h"
#include "core/base64.h"
#include "support/result_text.h"

namespace lv::content {
namespace {

using lv::test::to_bytes;

// Reads two digits at a time, so "af82" gives the bytes 0xAF and 0x82 and an empty text gives no
// bytes. A single digit left at the end is ignored, and a pair that does not start with a hex
// digit makes stoi throw, so this suits only the fixed vectors below.
Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// The fields hold hex text; the tests turn them into the Base64 or raw form that the verifier
// takes.
struct Vector {
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Vector kRfc8032[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
};

TEST(VerifyManifestSignature, AcceptsTheRfc8032Vectors) {
  for (const Vector& v : kRfc8032) {
    SCOPED_TRACE(v.message);
    const std::string key = encode_base64(from_hex(v.public_key));
    const Bytes message = from_hex(v.message);
    // The signature is handed over as the bytes of its Base64 text, the form in which a .sig
    // object is stored, not as 64 raw bytes.
    const Bytes signature = to_bytes(encode_base64(from_hex(v.signature)));
    EXPECT_FALSE(lv::test::error_text(verify_manifest_signature(key, message, signature)));
    Bytes altered = message;
    // One added zero byte must break the signature. For the first vector this also tells an empty
    // message from one that holds a single zero.
    altered.push_back(0);
    EXPECT_EQ(lv::test::error_text(verify_manifest_signature(key, altered, signature)),
              "Manifest signature verification failed");
  }
}

// Every check, in order, against one fixed signature (RFC 8032 test 3).
TEST(VerifyManifestSignature, RefusesEveryFaultWithItsOwnText) {
  const Vector& v = kRfc8032[2];
  const std::string key = encode_base64(from_hex(v.public_key));
  const Bytes message = from_hex(v.message);
  const std::string sig = encode_base64(from_hex(v.signature));
  // 64 bytes are 21 groups of three and one byte over, which makes 88 characters ending in "==".
  // The edits below count on that ending.
  ASSERT_TRUE(sig.ends_with("=="));
  ASSERT_NE(sig.find_first_of("+/"), std::string::npos) << "the vector's text should exercise both alphabets";

  std::string url_safe = sig;
  // Swaps the two letters that differ between the alphabets, which is why the check above insists
  // that at least one of them occurs.
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  std::string loose_bits = sig;  // the last letter before "==" carries four unused bits
  // The last letter carries two bits of data and four zero bits, so in strict Base64 it is A, Q, g
  // or w. Adding one gives B, R, h or x: still a valid letter, with the same data bits but a
  // non-zero unused bit. A lenient decoder would return the same signature.
  loose_bits[loose_bits.size() - 3] = static_cast<char>(loose_bits[loose_bits.size() - 3] + 1);
  // Shortened before encoding, so the texts are valid Base64 of the wrong length and must fail at
  // verification instead of decoding.
  Bytes short_key = from_hex(v.public_key), short_sig = from_hex(v.signature);
  short_key.pop_back();
  short_sig.pop_back();
  const std::string key_31 = encode_base64(short_key);
  const std::string sig_63 = encode_base64(short_sig);

  struct Case {
    const char* name;
    std::string key;
    std::string signature;
    const char* error;  // nullptr: verifies
  };
  // Blanks around either text are dropped, while a line break inside the signature is refused. A
  // blank key counts as no key at all. An empty signature decodes without error to zero bytes, so
  // it is reported as a failed verification and not as invalid Base64.
  const Case cases[] = {
      {"canonical", key, sig, nullptr},
      {"signature with a trailing newline", key, sig + "\n", nullptr},
      {"blanks around both", "  " + key + "\n", " \t" + sig + "\r\n", nullptr},
      {"no key", "", sig, "Manifest verification key is not configured in this build"},
      {"blank key", " \n ", sig, "Manifest verification key is not configured in this build"},
      {"key not Base64", "not a key", sig, "Manifest verification key is invalid"},
      {"key without padding", key.substr(0, key.size() - 1), sig, "Manifest verification key is invalid"},
      {"31-byte key", key_31, sig, "Manifest signature verification failed"},
      {"signature not UTF-8", key, "\xff\xfe", "Manifest signature is not UTF-8"},
      {"missing final =", key, sig.substr(0, sig.size() - 1), "Manifest signature is invalid base64"},
      {"missing padding", key, sig.substr(0, sig.size() - 2), "Manifest signature is invalid base64"},
      {"non-zero unused bits", key, loose_bits, "Manifest signature is invalid base64"},
      {"URL-safe alphabet", key, url_safe, "Manifest signature is invalid base64"},
      {"inner white space", key, sig.substr(0, 40) + "\n" + sig.substr(40), "Manifest signature is invalid base64"},
      {"63-byte signature", key, sig_63, "Manifest signature verification failed"},
      {"empty signature", key, "", "Manifest signature verification failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = lv::test::error_text(verify_manifest_signature(c.key, message, to_bytes(c.signature)));
    if (!c.error) {
      EXPECT_FALSE(error) << *error;
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(*error, c.error);
    }
  }
}

TEST(VerifyManifestSignature, AcceptsWhatOpensslSigns) {
  const auto dir = lv::test::make_temp_dir("sign");
  lv::test::OpensslSigner signer(dir);
  const std::string manifest = "{\"version\":\"fw-20250301\",\"files\":[]}\n";
  // Signed by openssl rather than by this program's own code, so the two must agree on the key and
  // signature formats.
  const std::string sig = signer.sign_base64(manifest);
  EXPECT_FALSE(
      lv::test::error_text(verify_manifest_signature(signer.public_key_base64(), to_bytes(manifest), to_bytes(sig))));
  std::string changed = manifest;
  // The manifest ended in a line break, so its length is unchanged and one byte differs.
  changed.back() = ' ';  // white space counts like any byte
  EXPECT_EQ(
      lv::test::error_text(verify_manifest_signature(signer.public_key_base64(), to_bytes(changed), to_bytes(sig))),
      "Manifest signature verification failed");
  // A second key pair in a folder of its own. The signature stays genuine, but it does not belong
  // to this key.
  lv::test::OpensslSigner other(dir / "other");
  EXPECT_EQ(
      lv::test::error_text(verify_manifest_signature(other.public_key_base64(), to_bytes(manifest), to_bytes(sig))),
      "Manifest signature verification failed");
  lv::test::fs::remove_all(dir);
}

// Each test gets its own store and signing key. publish() and publish_signed() place a manifest
// and its ".sig" neighbour on the store, and fetch() asks for the same pair, so a test need only
// name the manifest.
class SignedManifestFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lv::test::make_temp_dir("manifest");
    lv::test::TestPki pki(dir_ / "pki");
    ca_ = pki.ca_pem();
    const auto [cert, key] = pki.issue(lv::test::kStoreHost);
    store_ = std::make_unique<lv::test::LoopbackStore>(dir_ / "store", lv::test::LoopbackStore::Options{cert, key, ""});
    signer_ = std::make_unique<lv::test::OpensslSigner>(dir_ / "signer");
    key_ = signer_->public_key_base64();
  }
  void TearDown() override {
    // The store is shut down before the folder it was given is removed.
    store_.reset();
    lv::test::fs::remove_all(dir_);
  }

  // Takes the signature as given, so a test can store one that is too long or does not fit.
  void publish(const std::string& name, const std::string& manifest, std::string signature) {
    store_->put(name, manifest);
    store_->put(name + ".sig", signature);
  }
  // The suffix is added after signing, so it changes the stored signature text but not what was
  // signed.
  void publish_signed(const std::string& name, const std::string& manifest, const std::string& suffix = "") {
    publish(name, manifest, signer_->sign_base64(manifest) + suffix);
  }
  // The key is a parameter so that a test can pass an empty one in place of key_.
  Result<std::string> fetch(const std::string& name, const std::string& key) {
    return fetch_signed_manifest_blocking(store_->source(ca_), key, name, name + ".sig");
  }

  lv::test::fs::path dir_;
  std::string ca_, key_;
  std::unique_ptr<lv::test::LoopbackStore> store_;
  std::unique_ptr<lv::test::OpensslSigner> signer_;
};

TEST_F(SignedManifestFetch, ReturnsTheStoredTextUnchanged) {
  // Leading blanks, a CRLF and an extra line break would be lost by any trimming or re-formatting,
  // and the text must come back byte for byte.
  const std::string manifest = "  {\"version\":\"fw-20250301\",\"files\":[]}\r\n\n";
  publish_signed("Lumivorne/fw/latest.json", manifest, "\n");
  auto text = fetch("Lumivorne/fw/latest.json", key_);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), manifest);
  // The manifest is requested first and its signature second, once each.
  EXPECT_EQ(store_->requests(),
            (std::vector<std::string>{"/Lumivorne/fw/latest.json", "/Lumivorne/fw/latest.json.sig"}));
}

TEST_F(SignedManifestFetch, TakesAManifestOfExactlyTheLimit) {
  // Blanks between two braces reach the limit exactly; the content need not be useful JSON for
  // this fetch to succeed.
  std::string manifest(kManifestLimit, ' ');
  manifest.front() = '{';
  manifest.back() = '}';
  publish_signed("m.json", manifest);
  auto text = fetch("m.json", key_);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value().size(), kManifestLimit);

  // One byte more, with a signature made for the longer text, so size is the one thing that can
  // fail.
  publish_signed("big.json", manifest + " ");
  EXPECT_EQ(fetch("big.json", key_).error(), "download is larger than the allowed limit");
}

TEST_F(SignedManifestFetch, FailsEachStepWithItsText) {
  const std::string manifest = "{\"version\":\"1.1.6\"}";
  // White space after a signature is otherwise dropped, so this one would verify if it were read
  // in full. The error therefore shows that the signature download has a cap of its own.
  publish("oversized-signature.json", manifest, signer_->sign_base64(manifest) + std::string(1025, ' '));
  // The signature matches these bytes, which leaves the UTF-8 check to refuse them. Ten characters
  // precede the bad byte, hence "index 10" in the expected text.
  publish_signed("not-utf8.json", "{\"notes\":\"\xff\"}");
  publish_signed("tampered.json", manifest);
  // Replaces the manifest but leaves the signature of the first text in place.
  store_->put("tampered.json", manifest + " ");
  // Has no ".sig" object, so the 404 comes from the second download; for "missing.json" it already
  // comes from the first.
  store_->put("unsigned.json", manifest);
  publish_signed("good.json", manifest);

  struct Case {
    const char* name;
    std::string key;
    const char* error;
  };
  const Case cases[] = {
      {"oversized-signature.json", key_, "download is larger than the allowed limit"},
      {"not-utf8.json", key_, "invalid utf-8 sequence of 1 bytes from index 10"},
      {"tampered.json", key_, "Manifest signature verification failed"},
      {"unsigned.json", key_, "HTTP 404"},
      {"missing.json", key_, "HTTP 404"},
      {"good.json", "", "Manifest verification key is not configured in this build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = fetch(c.name, c.key);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), c.error);
  }
  // A build without a key still downloads both objects before it refuses.
  const auto seen = store_->requests();
  // Looks at the last two requests, so "good.json" has to remain the final case in the table.
  EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
            (std::vector<std::string>{"/good.json", "/good.json.sig"}));
}

TEST_F(SignedManifestFetch, RunsOnTheRuntime) {
  // Published under the literal name that kAppManifestKey must hold; a different value there would
  // end in a 404.
  publish_signed("Lumivorne/app/latest.json", "{\"version\":\"1.1.6\"}");
  Runtime runtime(2, 2);
  auto future = asio::co_spawn(
      runtime.executor(), fetch_signed_manifest(runtime, store_->source(ca_), key_, kAppManifestKey, kAppSignatureKey),
      asio::use_future);
  // Waits for the coroutine here, before the runtime goes out of scope.
  auto text = future.get();
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "{\"version\":\"1.1.6\"}");
}

}  // namespace
}  // namespace lv::content
