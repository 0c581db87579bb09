#pragma once
// The monitor's commands on a back end without a display, with the monitor folder in a fresh HOME and the
// stand-in monitor program as the bundle. Every process started from the folder is killed at the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../device/device_harness.h"
#include "monitor/monitor_dir.h"
#include "monitor/monitor_service.h"
#include "support/files.h"

namespace lv::test {

inline unsigned file_mode(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A process's command line with blanks between the arguments; empty once the process is gone
// (reading /proc of a process that just ended fails, which a stream would throw for).
inline std::string command_line(const std::filesystem::path& proc_entry) {
  const int fd = ::open((proc_entry / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// Pids of the processes whose command line mentions `text`.
inline std::vector<pid_t> processes_mentioning(const std::string& text) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = command_line(e.path());
    if (cmdline.find(text) != std::string::npos && std::stoi(name) != ::getpid()) pids.push_back(std::stoi(name));
  }
  return pids;
}

struct MonitorEnvironment : TempEnvironment {
  MonitorEnvironment() {
    // The stand-in runs detached in this test's own network namespace; no systemd manager is reachable.
    ::setenv("LUMIVORNE_MONITOR_SUPERVISOR", "detached", 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  }
  ~MonitorEnvironment() {
    for (pid_t pid : processes_mentioning(root.string())) ::kill(pid, SIGKILL);
  }
};

inline std::filesystem::path stand_in_resources() { return std::filesystem::path(LV_BINARY_DIR) / "stand-in-bundle"; }

// Short timings so time-outs and retries take well under a second.
inline monitor::LifecycleTimings quick_timings() {
  monitor::LifecycleTimings t;
  t.poll = std::chrono::milliseconds(20);
  t.start_deadline = std::chrono::milliseconds(400);
  t.stop_deadline = std::chrono::milliseconds(300);
  t.retry_pause = std::chrono::milliseconds(50);
  return t;
}

// Timings for runs that must succeed: the process check is cached for 2 s, so a start needs more than that.
inline monitor::LifecycleTimings working_timings() {
  monitor::LifecycleTimings t;
  t.poll = std::chrono::milliseconds(20);
  return t;
}

// The monitor's service with the stand-in bundle; reveals are recorded instead of shown.
struct MonitorHarness : AppHarness {
  explicit MonitorHarness(monitor::LifecycleTimings timings = working_timings(),
                          std::filesystem::path resources = stand_in_resources())
      : service(runtime, shell, options(timings, std::move(resources))) {
    monitor::install_monitor_commands(table, service);
  }
  // The tasks go before the service they use.
  ~MonitorHarness() { runtime.stop(); }

  monitor::MonitorOptions options(monitor::LifecycleTimings timings, std::filesystem::path resources) {
    monitor::MonitorOptions o;
    o.resource_folder = [resources] { return Result<std::filesystem::path>::success(resources); };
    o.reveal = [this](const std::filesystem::path& p) {
      std::lock_guard lock(revealed_mutex);
      revealed.push_back(p);
    };
    o.timings = timings;
    return o;
  }

  std::vector<std::string> progress() {
    std::vector<std::string> out;
    for (const auto& e : events("monitor_progress")) out.push_back(e.payload.get<std::string>());
    return out;
  }

  std::mutex revealed_mutex;
  std::vector<std::filesystem::path> revealed;
  monitor::MonitorService service;
};

inline ordered_json status_json(bool installed, bool running, std::string version, std::string mode) {
  return {{"installed", installed}, {"running", running}, {"version", version}, {"mode", mode}};
}

}  // namespace lv::test
