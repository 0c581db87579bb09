#pragma once
// The checks on what the preset store is asked for and what it gives: a preset's file name, and a
// body (the index or a preset) as text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv::content {

inline constexpr std::size_t kPresetFileMax = 192;

// The name passes the key rule and ends in ".json".
Result<void> check_preset_file_name(std::string_view file);

// The body as text when it is UTF-8, else the check's error.
Result<std::string> preset_text(std::span<const std::uint8_t> body);

}  // namespace lv::content
