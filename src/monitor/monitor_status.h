#pragma once
// Whether the monitor program is installed and running, and which agent mode it is in.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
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

// A process of the current user, in our network namespace, whose command line contains "lumivorne-monitor" exists
// (true as well when the process table cannot be read).
bool monitor_process_running();
// The same, shared by every caller for 2 s; concurrent callers wait for the one check in progress.
bool monitor_process_running_cached();
// How many uncached process checks have run in this process.
std::size_t monitor_process_checks_run();

// The port answers, its listener is this user's, and a monitor process exists; a closed port costs no
// process check.
bool monitor_is_running();

// The mode word read from harness_mode.txt, "codex" when absent or unknown.
std::string current_mode();

MonitorStatus status();
MonitorIntegrity integrity();

}  // namespace lv::monitor
