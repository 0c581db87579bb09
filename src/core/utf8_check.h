#pragma once
// UTF-8 validation with the decoder's description of the first fault.
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv {

// Fails unless `bytes` are valid UTF-8, with
// "invalid utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8 byte sequence from index {i}".
Result<void> validate_utf8(std::span<const std::uint8_t> bytes);

// The same bytes seen as text.
inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// `text` with each ill-formed part replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// `text` without the Unicode white space at either end (text is taken as UTF-8).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace lv
