#pragma once
// The monitor subsystem's state: the process check shared by every caller for 2 s, what the life
// cycle needs from outside, and the monitor's commands.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/command_table.h"
#include "core/runtime.h"
#include "monitor/agent_tools.h"
#include "monitor/monitor_lifecycle.h"
#include "monitor/monitor_status.h"
#include "shell/events.h"

namespace lv::monitor {

struct MonitorOptions {
  // Where the monitor program's bundle is found; the process's resource folder by default.
  std::function<Result<std::filesystem::path>()> resource_folder;
  // Shows the diagnostics archive to the user; the desktop's file manager by default.
  std::function<void(const std::filesystem::path&)> reveal;
  LifecycleTimings timings;
  // The configuration folder and the Node.js distribution for the agents' command-line tools.
  CliEnvironment cli;
};

class MonitorService {
 public:
  MonitorService(Runtime& runtime, shell::Events& events, MonitorOptions options = {});
  MonitorService(const MonitorService&) = delete;
  MonitorService& operator=(const MonitorService&) = delete;

  Runtime& runtime() { return runtime_; }
  shell::Events& events() { return events_; }
  const MonitorOptions& options() const { return options_; }

  // The process check, shared by every caller for 2 s; concurrent callers wait for the one in progress.
  // Whether a monitor process runs at all.
  bool process_running_cached();
  // How many uncached process checks this service has run.
  std::size_t process_checks_run() const;

  // The port answers, its listeners are this user's, and one of them is a socket a monitor process
  // holds; a closed port costs no process check.
  bool running();

  MonitorStatus status();

 private:
  using Clock = std::chrono::steady_clock;
  Runtime& runtime_;
  shell::Events& events_;
  MonitorOptions options_;
  mutable std::mutex m_;  // held during a process check so concurrent callers share it
  MonitorProcesses processes_cached();
  std::optional<std::pair<Clock::time_point, MonitorProcesses>> process_check_;
  std::size_t process_checks_ = 0;
};

// The monitor's commands: status and integrity, the life cycle, mode, layer map, task slots, diagnostics
// and the agents' command-line tools.
void install_monitor_commands(CommandTable& table, MonitorService& service);

}  // namespace lv::monitor
