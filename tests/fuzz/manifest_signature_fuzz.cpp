// The manifest check: the input is split into a manifest and a signature text (the first byte gives the
// signature's length). Whatever the bytes, only the signer's own signature of exactly these bytes passes.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/manifest_signature.h"
#include "core/base64.h"
#include "core/utf8_check.h"

namespace {

struct Signer {
  Signer() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) std::abort();
    EVP_PKEY_CTX_free(ctx);
    lv::Bytes raw(32);
    std::size_t n = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &n) != 1) std::abort();
    public_text = lv::encode_base64(raw);
  }
  std::string sign(std::span<const std::uint8_t> message) const {
    lv::Bytes signature(64);
    std::size_t n = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx, signature.data(), &n, message.data(), message.size()) != 1)
      std::abort();
    EVP_MD_CTX_free(ctx);
    return lv::encode_base64(signature);
  }
  EVP_PKEY* key = nullptr;
  std::string public_text;
};

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Signer signer;
  if (size == 0) return 0;
  const std::size_t signature_size = std::min<std::size_t>(data[0], size - 1);
  const std::span<const std::uint8_t> signature(data + 1, signature_size);
  const std::span<const std::uint8_t> manifest(data + 1 + signature_size, size - 1 - signature_size);

  const std::string genuine = signer.sign(manifest);
  const bool is_genuine = std::string(signature.begin(), signature.end()) == genuine;
  if (lv::content::verify_manifest_signature(signer.public_text, manifest, signature).ok() && !is_genuine) {
    // Only white space around the genuine text may differ.
    const std::string text(signature.begin(), signature.end());
    if (lv::trim_unicode_white_space(text) != genuine) std::abort();
  }
  if (!lv::content::verify_manifest_signature(signer.public_text, manifest, bytes_of(genuine)).ok()) std::abort();
  // The key reader on outside text.
  (void)lv::content::verify_manifest_signature(std::string(signature.begin(), signature.end()), manifest,
                                               bytes_of(genuine));
  return 0;
}
