#pragma once
// Where removable drives appear: the folders that the desktop mounts them under. The mount roots are
// a parameter, so tests and the demo point them at a folder of their own.
#include <filesystem>
#include <vector>

namespace lv::content {

class RemovableDrives {
 public:
  virtual ~RemovableDrives() = default;
  // Every mounted volume folder, root by root, each root in the order the system lists it.
  virtual std::vector<std::filesystem::path> volumes() const = 0;
};

// Volumes are the entries of each mount root. An entry that is a symbolic link is no mount point
// and is passed over, so a planted link cannot pose as a drive.
class MountRootDrives final : public RemovableDrives {
 public:
  explicit MountRootDrives(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {}
  std::vector<std::filesystem::path> volumes() const override;
  const std::vector<std::filesystem::path>& roots() const { return roots_; }

 private:
  std::vector<std::filesystem::path> roots_;
};

// The desktop's mount roots for this user: /media/$USER, /run/media/$USER, then /media.
std::vector<std::filesystem::path> user_mount_roots();

}  // namespace lv::content
