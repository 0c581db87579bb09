#pragma once
// SHA-256 digests and their hexadecimal form.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lv {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256_digest(std::span<const std::uint8_t> data);

// A digest of bytes that come in pieces.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void add(std::span<const std::uint8_t> data);
  // The digest of everything added since the last call; the stream starts over.
  Sha256Digest finish();

 private:
  void* context_;
};

// Lower-case hexadecimal, two digits per byte, no separator.
std::string sha256_hex(std::span<const std::uint8_t> digest);

}  // namespace lv
