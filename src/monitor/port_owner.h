#pragma once
// Who listens on a loopback TCP port, from the kernel's socket tables, so that a server another user
// put on the monitor's port is never taken for this user's monitor.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace lv::monitor {

struct LoopbackListener {
  uid_t owner = 0;
  std::uint64_t inode = 0;  // the socket's, as /proc/<pid>/fd names it: "socket:[inode]"
};

// The listening sockets in one table ("/proc/net/tcp" or "tcp6" text) that a connection to
// 127.0.0.1:`port` can reach: bound to 127.0.0.1 or to every address.
std::vector<LoopbackListener> loopback_listeners(std::string_view table, unsigned short port);
// Their owners alone.
std::vector<uid_t> loopback_listener_owners(std::string_view table, unsigned short port);

// The listeners of both tables under `net_dir`.
std::vector<LoopbackListener> loopback_listeners_on(unsigned short port,
                                                    const std::filesystem::path& net_dir = "/proc/net");

// There is some listener, and every one of them belongs to the current user.
bool all_mine(const std::vector<LoopbackListener>& listeners);

// Some listener reaches 127.0.0.1:`port` and every such listener belongs to the current user.
bool loopback_port_is_mine(unsigned short port, const std::filesystem::path& net_dir = "/proc/net");

}  // namespace lv::monitor
