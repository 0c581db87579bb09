#pragma once
// Whether the monitor program is installed and running, and which agent mode it is in.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lv::monitor {

inline constexpr unsigned short kMonitorPort = 9753;

struct MonitorStatus {
  bool installed = false;
  bool running = false;
  std::string version;
  std::string mode = "codex";
};

struct MonitorIntegrity {
  bool ok = false;
  std::vector<std::string> missing;
  std::vector<std::string> modified;
};

nlohmann::ordered_json to_json(const MonitorStatus& s);
nlohmann::ordered_json to_json(const MonitorIntegrity& i);

// A TCP connect to 127.0.0.1:9753 succeeds within 300 ms.
bool monitor_port_open();

// The processes of the current user, in our network namespace, whose command line contains
// "lumivorne-monitor", and the sockets they hold.
struct MonitorProcesses {
  bool readable = true;  // false when the process table cannot be read: then the port is trusted
  bool found = false;
  std::set<std::uint64_t> sockets;  // socket inodes
};
MonitorProcesses find_monitor_processes();

// The mode word read from harness_mode.txt, "codex" when absent or unknown.
std::string current_mode();

// The mode word of harness_mode.txt's text: trimmed and lower-cased when it names a mode, else "codex".
std::string mode_from_text(std::string_view text);

// What the package check finds; needs no process check, so it is not cached.
MonitorIntegrity integrity();

}  // namespace lv::monitor
