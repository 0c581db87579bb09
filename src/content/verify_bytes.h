#pragma once
// The SHA-256 check of downloaded bytes against a hash taken from a verified manifest.
#include <span>
#include <string_view>

#include "core/result.h"

namespace lv::content {

// "A valid SHA-256 is required" for anything but 64 hexadecimal digits (checked before hashing),
// "SHA-256 mismatch" when the digest differs.
Result<void> verify_bytes(std::span<const std::uint8_t> data, std::string_view expected);

}  // namespace lv::content
