#pragma once
// Folders derived from the environment. A variable that is unset, empty, relative or not UTF-8 names
// no folder: nothing ever falls back to the working folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace lv {

inline constexpr std::string_view kNoHomeText = "无法确定用户主目录：HOME 未设置或不是绝对路径";

// The absolute folder that the variable `name` holds.
std::optional<std::filesystem::path> folder_from_env(const char* name);

// $HOME.
std::optional<std::filesystem::path> home_folder();

// $XDG_STATE_HOME, else $HOME/.local/state.
std::optional<std::filesystem::path> state_folder();

// The user's download folder: XDG_DOWNLOAD_DIR of user-dirs.dirs (in $XDG_CONFIG_HOME, else
// $HOME/.config) when it names an absolute folder other than the home folder, else $HOME/Downloads.
// Never a shared folder: none without a home folder.
std::optional<std::filesystem::path> downloads_folder();

}  // namespace lv
