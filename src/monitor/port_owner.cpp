#include "monitor/port_owner.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "core/socket_diag.h"

namespace lv::monitor {
namespace {

constexpr std::string_view kListenState = "0A";
// 127.0.0.1 and the wildcard, as the tables print them (IPv4 words in host byte order).
constexpr std::array<std::string_view, 4> kReachingAddresses = {
    "0100007F", "00000000", "0000000000000000FFFF00000100007F", "00000000000000000000000000000000"};

bool reaches_loopback(std::string_view address) {
  for (auto a : kReachingAddresses)
    if (address == a) return true;
  return false;
}

std::string read_file(const std::filesystem::path& path) {
  // A table that cannot be opened reads as empty text and so yields no listeners, for example tcp6
  // on a system without IPv6.
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::vector<LoopbackListener> loopback_listeners(std::string_view table, unsigned short port) {
  std::vector<LoopbackListener> listeners;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid_text, timeout, inode_text;
    // The owner is the eighth field; a line that ends before it is skipped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid_text)) continue;
    const auto colon = local.rfind(':');
    if (colon == std::string::npos || state != kListenState) continue;
    unsigned local_port = 0;
    // The port is hexadecimal: "0100007F:2619" splits at the colon, and 2619 in base 16 is 9753.
    const std::string_view port_hex = std::string_view(local).substr(colon + 1);
    if (std::from_chars(port_hex.data(), port_hex.data() + port_hex.size(), local_port, 16).ec != std::errc() ||
        local_port != port || !reaches_loopback(std::string_view(local).substr(0, colon)))
      continue;
    LoopbackListener listener;
    // Without an owner the entry could not be judged, so the line is dropped, unlike one that
    // lacks the inode.
    if (std::from_chars(uid_text.data(), uid_text.data() + uid_text.size(), listener.owner).ec != std::errc()) continue;
    // A table without the inode still tells the owner; such a socket (inode 0) matches no process.
    if (fields >> timeout >> inode_text &&
        std::from_chars(inode_text.data(), inode_text.data() + inode_text.size(), listener.inode).ec != std::errc())
      listener.inode = 0;
    listeners.push_back(listener);
  }
  return listeners;
}

std::vector<uid_t> loopback_listener_owners(std::string_view table, unsigned short port) {
  std::vector<uid_t> owners;
  // One entry for each socket: an owner with two listeners appears twice.
  for (const auto& listener : loopback_listeners(table, port)) owners.push_back(listener.owner);
  return owners;
}

std::vector<LoopbackListener> loopback_listeners_on(unsigned short port, const std::filesystem::path& net_dir) {
  std::vector<LoopbackListener> listeners = loopback_listeners(read_file(net_dir / "tcp"), port);
  auto v6 = loopback_listeners(read_file(net_dir / "tcp6"), port);
  // A socket bound IPv6-only on the wildcard takes no connection to 127.0.0.1; the text table does not
  // show that option, the kernel's socket diagnostics do.
  if (!v6.empty()) {
    // Asked only when tcp6 gave a match. If diagnostics give no answer, the IPv6 listeners all
    // stay in and still count in the ownership check.
    if (const auto sockets = tcp_listeners(port)) {
      std::erase_if(v6, [&](const LoopbackListener& l) {
        return std::any_of(sockets->begin(), sockets->end(),
                           [&](const TcpListener& s) { return s.v6only && s.inode == l.inode; });
      });
    }
  }
  listeners.insert(listeners.end(), v6.begin(), v6.end());
  return listeners;
}

bool all_mine(const std::vector<LoopbackListener>& listeners) {
  // The empty test is needed because all_of is true for an empty list. For user 1000, owners 1000
  // and 1000 pass, 1000 and 1001 fail.
  return !listeners.empty() && std::all_of(listeners.begin(), listeners.end(),
                                           [](const LoopbackListener& l) { return l.owner == ::getuid(); });
}

bool loopback_port_is_mine(unsigned short port, const std::filesystem::path& net_dir) {
  return all_mine(loopback_listeners_on(port, net_dir));
}

}  // namespace lv::monitor
