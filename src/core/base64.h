#pragma once
// Standard Base64 (RFC 4648, "+" and "/", "=" padding).
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json_args.h"

namespace lv {

// Decodes only the canonical form: padding present, unused trailing bits zero, no white space,
// no URL-safe letters. Anything else is refused, so each byte string has exactly one accepted text.
std::optional<Bytes> decode_base64_canonical(std::string_view text);

std::string encode_base64(std::span<const std::uint8_t> data);

}  // namespace lv
