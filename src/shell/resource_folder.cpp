/*
 * Locates the running executable through /proc/self/exe and tries a short list of folders derived
 * from it and from the install prefix, taking the first that has a resources directory. Failures
 * come back as a Result with a reason.
 */
#include "shell/resource_folder.h"

#include <system_error>

#include "build_settings.h"

namespace lv::shell {
namespace {

namespace fs = std::filesystem;

// The error code overload makes an absent or unreadable path count as no match instead of
// throwing.
bool holds_resources(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / "resources", ec);
}

}  // namespace

std::optional<fs::path> resolve_resource_folder(const fs::path& executable, const fs::path& install_prefix) {
  const fs::path beside = executable.parent_path();
  // For /opt/app/bin/x this tries /opt/app/bin, then /opt/app/share/lumivorne-studio, then the
  // prefix.
  for (const fs::path& candidate :
       {beside, beside.parent_path() / "share" / "lumivorne-studio", install_prefix / "share" / "lumivorne-studio"})
    if (!candidate.empty() && holds_resources(candidate)) return candidate.lexically_normal();
  return std::nullopt;
}

Result<fs::path> resource_folder() {
  using R = Result<fs::path>;
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return R::failure(ec.message());
  auto folder = resolve_resource_folder(executable, LV_INSTALL_PREFIX);
  if (!folder) return R::failure("no resources folder beside " + executable.string() + " or under " LV_INSTALL_PREFIX);
  return R::success(std::move(*folder));
}

}  // namespace lv::shell
