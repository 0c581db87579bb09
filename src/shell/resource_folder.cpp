#include "shell/resource_folder.h"

#include <system_error>

#include "build_settings.h"

namespace lv::shell {
namespace {

namespace fs = std::filesystem;

bool holds_resources(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / "resources", ec);
}

}  // namespace

std::optional<fs::path> resolve_resource_folder(const fs::path& executable, const fs::path& install_prefix) {
  const fs::path beside = executable.parent_path();
  for (const fs::path& candidate :
       {beside, beside.parent_path() / "share" / "lumivorne-studio", install_prefix / "share" / "lumivorne-studio"})
    if (!candidate.empty() && holds_resources(candidate)) return candidate.lexically_normal();
  return std::nullopt;
}

std::optional<fs::path> resource_folder(std::string& error) {
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  auto folder = resolve_resource_folder(executable, LV_INSTALL_PREFIX);
  if (!folder) error = "no resources folder beside " + executable.string() + " or under " LV_INSTALL_PREFIX;
  return folder;
}

}  // namespace lv::shell
