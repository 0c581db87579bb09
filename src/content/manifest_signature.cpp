/*
 * Checks a detached Ed25519 signature over the exact manifest bytes. The key and the signature
 * arrive as Base64 text, are trimmed and decoded, and then go to OpenSSL; key problems are
 * reported before the signature is looked at.
 */
#include "content/manifest_signature.h"

#include <openssl/evp.h>

#include <memory>

#include "core/base64.h"
#include "core/utf8_check.h"

namespace lv::content {
namespace {

constexpr std::size_t kEd25519KeyBytes = 32;
constexpr std::size_t kEd25519SignatureBytes = 64;

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Pure Ed25519 (no pre-hash, no context) over the message exactly as given.
bool ed25519_verifies(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
                      std::span<const std::uint8_t> signature) {
  // Base64 decoding accepts other lengths, so the sizes are checked here; a wrong one counts as a
  // failed verification.
  if (key.size() != kEd25519KeyBytes || signature.size() != kEd25519SignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, KeyDeleter> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  // The digest argument is null because Ed25519 does its own hashing; naming a digest would make
  // OpenSSL refuse the set-up.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a match. Zero and negative values are both failures, so the result must not be
  // used directly as a truth value.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace

Result<void> verify_manifest_signature(std::string_view public_key, std::span<const std::uint8_t> manifest,
                                       std::span<const std::uint8_t> signature) {
  using Check = Result<void>;
  const std::string_view key_text = trim_unicode_white_space(public_key);
  if (key_text.empty()) return Check::failure("Manifest verification key is not configured in this build");
  const auto key = decode_base64_canonical(key_text);
  if (!key) return Check::failure("Manifest verification key is invalid");
  // The signature comes as raw bytes, so it is validated before being trimmed as Unicode text.
  if (!validate_utf8(signature).ok()) return Check::failure("Manifest signature is not UTF-8");
  const auto signature_bytes = decode_base64_canonical(trim_unicode_white_space(as_text(signature)));
  if (!signature_bytes) return Check::failure("Manifest signature is invalid base64");
  if (!ed25519_verifies(*key, manifest, *signature_bytes))
    return Check::failure("Manifest signature verification failed");
  return Check::success();
}

}  // namespace lv::content
