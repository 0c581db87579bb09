#include "core/user_folders.h"

#include <cstdlib>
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
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> home_folder() { return folder_from_env("HOME"); }

std::optional<std::filesystem::path> state_folder() {
  if (auto state = folder_from_env("XDG_STATE_HOME")) return state;
  if (auto home = home_folder()) return *home / ".local" / "state";
  return std::nullopt;
}

}  // namespace lv
