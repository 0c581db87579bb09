/*
 * Computes SHA-256 through OpenSSL's EVP interface, either in one call or piece by piece, and
 * spells digests in hexadecimal. A Sha256Stream owns one EVP context, held as a void pointer,
 * which keeps OpenSSL out of the header: the constructor prepares it, add feeds it, and finish
 * reads the digest and prepares it again. OpenSSL failures surface as std::runtime_error.
 */
#include "core/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lv {

Sha256Digest sha256_digest(std::span<const std::uint8_t> data) {
  Sha256Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 || size != digest.size())
    throw std::runtime_error("SHA-256 is not available");
  return digest;
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256Stream::add(std::span<const std::uint8_t> data) {
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data.data(), data.size()) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

Sha256Digest Sha256Stream::finish() {
  Sha256Digest digest{};
  unsigned int size = 0;
  auto* context = static_cast<EVP_MD_CTX*>(context_);
  // A finalized context takes no more data until it is initialised again, which lets add follow
  // finish.
  if (EVP_DigestFinal_ex(context, digest.data(), &size) != 1 || size != digest.size() ||
      EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  return digest;
}

std::string sha256_hex(std::span<const std::uint8_t> digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    // High half first: 0x3C gives 3, then c.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace lv
