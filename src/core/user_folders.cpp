/*
 * Works out per-user folders from environment variables and from the user-dirs.dirs file.
 * folder_from_env is the gate for every variable read here, and the other functions build on it,
 * trying the more specific source first and giving nothing when no source yields a folder.
 * downloads_folder reads the home folder once and passes it down, so the configuration path, the
 * $HOME prefix and the fallback agree.
 */
#include "core/user_folders.h"

#include <cstdlib>
#include <fstream>
#include <span>
#include <string_view>

#include "core/utf8_check.h"

namespace lv {

std::optional<std::filesystem::path> folder_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  const std::string_view v(value);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
  if (!validate_utf8(bytes).ok()) return std::nullopt;
  std::filesystem::path folder(v);
  // Also rejects an empty value, since an empty path is not absolute.
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> home_folder() { return folder_from_env("HOME"); }

std::optional<std::filesystem::path> state_folder() {
  if (auto state = folder_from_env("XDG_STATE_HOME")) return state;
  if (auto home = home_folder()) return *home / ".local" / "state";
  return std::nullopt;
}

namespace {

// A value of user-dirs.dirs: a double-quoted "$HOME/..." or absolute path, with backslash escapes.
std::optional<std::filesystem::path> user_dir_value(std::string_view quoted,
                                                    const std::optional<std::filesystem::path>& home) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string text;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    // A backslash is dropped and the next character kept as it is; the bound stops it from taking
    // in the closing quote.
    if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
    text.push_back(quoted[i]);
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!validate_utf8(bytes).ok()) return std::nullopt;
  std::filesystem::path folder;
  if (text.starts_with("$HOME/") || text == "$HOME") {
    if (!home) return std::nullopt;
    // "$HOME/Music" leaves "Music"; for a bare "$HOME" the cut is limited to 5, as substr(6) would
    // throw.
    folder = *home / text.substr(std::min<std::size_t>(text.size(), 6));
  } else if (text.starts_with('/')) {
    folder = text;
  } else {
    return std::nullopt;
  }
  folder = folder.lexically_normal();
  // A trailing slash leaves an empty last component, which would make the comparison with the home
  // folder fail.
  if (folder.filename().empty()) folder = folder.parent_path();
  if (home && folder == home->lexically_normal()) return std::nullopt;  // "$HOME/" switches the folder off
  return folder;
}

std::optional<std::filesystem::path> xdg_download_dir(const std::optional<std::filesystem::path>& home) {
  auto config = folder_from_env("XDG_CONFIG_HOME");
  if (!config && home) config = *home / ".config";
  if (!config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  std::optional<std::filesystem::path> found;
  for (std::string line; std::getline(in, line);) {
    const std::string_view l = trim_unicode_white_space(line);
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
    // The last matching line wins, even when its value is unusable and clears an earlier one.
    if (l.starts_with(key)) found = user_dir_value(trim_unicode_white_space(l.substr(key.size())), home);
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> downloads_folder() {
  const auto home = home_folder();
  if (auto xdg = xdg_download_dir(home)) return xdg;
  if (home) return *home / "Downloads";
  return std::nullopt;
}

}  // namespace lv
