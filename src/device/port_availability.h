#pragma once
// Whether a serial port that is not the keypad's could be opened, judged without opening it: an open
// raises DTR and RTS and the close may drop them, which resets Arduino-class boards and wakes some printers.
// What the system tells without an open: the node (a character device), this user's access to it, the
// advisory locks on it (/proc/locks) and which processes this user may inspect hold it open (/proc/*/fd).
// An exclusive mark (TIOCEXCL) is not visible without an open; a port marked so is held open by someone,
// which the holder check sees whenever that process is visible to this user.
#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>

namespace lv::device {

enum class PortAvailability { Available, Missing, NotCharacterDevice, NoAccess, Locked, HeldOpen };

struct SystemTables {
  std::filesystem::path locks = "/proc/locks";
  std::filesystem::path processes = "/proc";
};

// One look at the system's lock table and open files, taken once per scan.
class PortAvailabilityJudge {
 public:
  explicit PortAvailabilityJudge(const SystemTables& tables = {});
  PortAvailability judge(const std::string& path) const;

 private:
  std::set<std::pair<dev_t, ino_t>> locked_nodes_;  // the file system's device and the node's inode
  std::set<dev_t> held_devices_;                    // device numbers other processes hold open
};

}  // namespace lv::device
