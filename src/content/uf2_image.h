#pragma once
// The shape of a UF2 image as a bootloader drive expects it: 512-byte blocks with their magics, a
// sane header and one device family throughout.
#include <cstdint>
#include <span>

#include "core/result.h"

namespace lv::content {

inline constexpr std::size_t kUf2BlockSize = 512;

// Checks the size, then each block completely before the next; the first fault is the answer.
Result<void> check_uf2_image(std::span<const std::uint8_t> data);

}  // namespace lv::content
