/*
 * Lists the entries of each mount root as volumes, and builds the desktop's roots from the user's
 * name. A root or entry that gives an error is skipped without failing the list, so an empty
 * result can also mean that nothing was readable.
 */
#include "content/removable_drives.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace lv::content {
namespace fs = std::filesystem;

namespace {

std::string user_name() {
  if (const char* user = std::getenv("USER"); user && *user) return user;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
  return {};
}

}  // namespace

std::vector<fs::path> MountRootDrives::volumes() const {
  std::vector<fs::path> out;
  for (const auto& root : roots_) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) continue;  // a root that cannot be listed holds nothing
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code entry_ec;
      if (it->is_symlink(entry_ec) || entry_ec) continue;
      out.push_back(it->path());
    }
  }
  return out;
}

std::vector<fs::path> user_mount_roots() {
  const std::string user = user_name();
  std::vector<fs::path> roots;
  // The name becomes one path component, so a "/" or ".." in it would move the root elsewhere;
  // such a name leaves just /media.
  if (!user.empty() && user.find('/') == std::string::npos && user != "." && user != "..") {
    roots.push_back(fs::path("/media") / user);
    roots.push_back(fs::path("/run/media") / user);
  }
  roots.emplace_back("/media");
  return roots;
}

}  // namespace lv::content
