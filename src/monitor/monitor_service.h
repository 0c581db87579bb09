#pragma once
// The monitor subsystem's state: the process check shared by every caller for 2 s, and the
// commands that read the monitor's status.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "core/command_table.h"
#include "core/runtime.h"
#include "monitor/monitor_status.h"

namespace lv::monitor {

class MonitorService {
 public:
  explicit MonitorService(Runtime& runtime) : runtime_(runtime) {}
  MonitorService(const MonitorService&) = delete;
  MonitorService& operator=(const MonitorService&) = delete;

  Runtime& runtime() { return runtime_; }

  // The process check, shared by every caller for 2 s; concurrent callers wait for the one in progress.
  bool process_running_cached();
  // How many uncached process checks this service has run.
  std::size_t process_checks_run() const;

  // The port answers and a monitor process exists; a closed port costs no process check.
  bool running();

  MonitorStatus status();

 private:
  using Clock = std::chrono::steady_clock;
  Runtime& runtime_;
  mutable std::mutex m_;  // held during a process check so concurrent callers share it
  std::optional<std::pair<Clock::time_point, bool>> process_check_;
  std::size_t process_checks_ = 0;
};

// monitor_status and monitor_check_integrity.
void install_monitor_commands(CommandTable& table, MonitorService& service);

}  // namespace lv::monitor
