#include "monitor/port_owner.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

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
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::vector<uid_t> loopback_listener_owners(std::string_view table, unsigned short port) {
  std::vector<uid_t> owners;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid_text;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid_text)) continue;
    const auto colon = local.rfind(':');
    if (colon == std::string::npos || state != kListenState) continue;
    unsigned local_port = 0;
    const std::string_view port_hex = std::string_view(local).substr(colon + 1);
    if (std::from_chars(port_hex.data(), port_hex.data() + port_hex.size(), local_port, 16).ec != std::errc() ||
        local_port != port || !reaches_loopback(std::string_view(local).substr(0, colon)))
      continue;
    uid_t uid = 0;
    if (std::from_chars(uid_text.data(), uid_text.data() + uid_text.size(), uid).ec != std::errc()) continue;
    owners.push_back(uid);
  }
  return owners;
}

bool loopback_port_is_mine(unsigned short port, const std::filesystem::path& net_dir) {
  std::vector<uid_t> owners = loopback_listener_owners(read_file(net_dir / "tcp"), port);
  const auto v6 = loopback_listener_owners(read_file(net_dir / "tcp6"), port);
  owners.insert(owners.end(), v6.begin(), v6.end());
  if (owners.empty()) return false;
  for (uid_t uid : owners)
    if (uid != ::getuid()) return false;
  return true;
}

}  // namespace lv::monitor
