#pragma once
// The kernel's socket tables of this network namespace, read through its socket-diagnostics netlink
// family: unlike the /proc/net text tables they tell who owns a Unix socket and whether an IPv6 socket
// takes IPv4 connections as well.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv {

// The owner of the Unix socket bound to the abstract `name` that is listening or not yet connected (the
// one a connect to that name reaches). Absent when no such socket exists or the table cannot be read.
std::optional<uid_t> abstract_socket_owner(const std::string& name);

struct TcpListener {
  int family = 0;  // AF_INET or AF_INET6
  std::uint64_t inode = 0;
  uid_t owner = 0;
  bool v6only = false;  // an AF_INET6 socket bound with IPV6_V6ONLY
};

// Every TCP socket listening on `port`, both families; absent when the tables cannot be read.
std::optional<std::vector<TcpListener>> tcp_listeners(unsigned short port);

}  // namespace lv
