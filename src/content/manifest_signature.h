#pragma once
// The detached Ed25519 signature of a manifest, checked before any of its text is used.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace lv::content {

// `public_key` is the Base64 text of the 32-byte Ed25519 key; white space around it is ignored.
Result<void> verify_manifest_signature(std::string_view public_key, std::span<const std::uint8_t> manifest,
                                       std::span<const std::uint8_t> signature);

}  // namespace lv::content
