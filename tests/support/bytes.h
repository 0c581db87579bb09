#pragma once
// Text as the bytes a command or a decoder takes.
#include <cstdint>
#include <string_view>
#include <vector>

namespace lv::test {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace lv::test
