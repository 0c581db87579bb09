#pragma once
// The icon every window of the program carries, for the taskbar and the window switcher.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace lv::shell {

// Makes the 32 x 32 RGBA pixels and every readable image file the default icons of all windows, made
// before or after; answers how many icons were set.
int set_default_window_icons(const std::vector<std::uint8_t>& rgba32, const std::vector<std::filesystem::path>& files);

}  // namespace lv::shell
