#pragma once
// SHA-256 digests and their hexadecimal form.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lv {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256_digest(std::span<const std::uint8_t> data);

// Lower-case hexadecimal, two digits per byte, no separator.
std::string sha256_hex(std::span<const std::uint8_t> digest);

}  // namespace lv
