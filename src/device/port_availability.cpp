#include "device/port_availability.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace lv::device {
namespace {

// A held lock of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF"; a waiter's line has "->"
// after the number and holds nothing.
void read_locked_nodes(const std::filesystem::path& table, std::set<std::pair<dev_t, ino_t>>& nodes) {
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, node;
    if (!(fields >> number >> kind) || kind == "->") continue;
    if (kind != "FLOCK" && kind != "POSIX" && kind != "OFDLCK") continue;  // leases stop no open
    if (!(fields >> mode >> access >> pid >> node)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(node.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    nodes.emplace(makedev(major, minor), static_cast<ino_t>(inode));
  }
}

bool is_process_id(const char* name) {
  if (!*name) return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The character devices that one process holds open, when this user may look at its descriptors.
void read_held_devices(int fd_dir, std::set<dev_t>& devices) {
  DIR* dir = ::fdopendir(fd_dir);
  if (!dir) {
    ::close(fd_dir);
    return;
  }
  while (dirent* e = ::readdir(dir)) {
    char target[64];
    const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, target, sizeof target);
    // Only device nodes are followed: a descriptor of a stalled network file is never touched.
    if (n < 5 || std::string_view(target, static_cast<std::size_t>(n)).substr(0, 5) != "/dev/") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode)) devices.insert(st.st_rdev);
  }
  ::closedir(dir);
}

void read_held_by_others(const std::filesystem::path& processes, std::set<dev_t>& devices) {
  DIR* dir = ::opendir(processes.c_str());
  if (!dir) return;
  const std::string self = std::to_string(::getpid());
  while (dirent* e = ::readdir(dir)) {
    if (!is_process_id(e->d_name) || self == e->d_name) continue;
    const std::string fd_path = processes.string() + "/" + e->d_name + "/fd";
    const int fd_dir = ::open(fd_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_dir >= 0) read_held_devices(fd_dir, devices);
  }
  ::closedir(dir);
}

}  // namespace

PortAvailabilityJudge::PortAvailabilityJudge(const SystemTables& tables) {
  read_locked_nodes(tables.locks, locked_nodes_);
  read_held_by_others(tables.processes, held_devices_);
}

PortAvailability PortAvailabilityJudge::judge(const std::string& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PortAvailability::Missing;
  if (!S_ISCHR(st.st_mode)) return PortAvailability::NotCharacterDevice;
  // The rights an open would be checked against. The application is never set-user-id, so the real user's
  // are the effective user's; access() is also the call that testbeds faking /dev (umockdev) redirect.
  if (::access(path.c_str(), R_OK | W_OK) != 0) return PortAvailability::NoAccess;
  if (locked_nodes_.contains({st.st_dev, st.st_ino})) return PortAvailability::Locked;
  if (held_devices_.contains(st.st_rdev)) return PortAvailability::HeldOpen;
  return PortAvailability::Available;
}

}  // namespace lv::device
