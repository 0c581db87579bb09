#pragma once
// Folders derived from the environment. A variable that is unset, empty, relative or not UTF-8 names
// no folder: nothing ever falls back to the working folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace lv {

inline constexpr std::string_view kNoHomeText = "the home folder is unknown: HOME is not set to an absolute folder";

// The absolute folder that the variable `name` holds.
std::optional<std::filesystem::path> folder_from_env(const char* name);

// $HOME.
std::optional<std::filesystem::path> home_folder();

// $XDG_STATE_HOME, else $HOME/.local/state.
std::optional<std::filesystem::path> state_folder();

}  // namespace lv
