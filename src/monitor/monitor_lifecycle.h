#pragma once
// Installing the monitor program from the application's bundle, starting and stopping it through its
// scripts (a systemd user unit when a user manager answers, else a detached process with a pid file),
// and removing it again. Every operation blocks: callers run it on the blocking pool.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/child_process.h"
#include "core/result.h"
#include "monitor/monitor_status.h"

namespace lv::monitor {

// Fails with the error text the command answers with.
using Check = Result<void>;

class MonitorService;

struct LifecycleTimings {
  std::chrono::milliseconds poll{300};
  std::chrono::milliseconds start_deadline{30000};
  std::chrono::milliseconds stop_deadline{10000};
  std::chrono::milliseconds retry_pause{1500};
  // Time limits of the programs run; the scripts themselves wait at most a few seconds.
  std::chrono::milliseconds script_limit{60000};
  std::chrono::milliseconds tool_limit{10000};
};

// What the life cycle needs from outside the monitor folder.
struct LifecycleEnvironment {
  MonitorService& service;  // whether the monitor runs, shared by every caller
  // The application's resource folder, or the reason it is not found.
  std::function<Result<std::filesystem::path>()> resource_folder;
  // Delivers one "monitor_progress" payload to every window; fails with the error text when it could not.
  std::function<Check(std::string_view progress)> emit_progress;
  LifecycleTimings timings;
};

inline constexpr std::string_view kProgressChecking = "checking";
inline constexpr std::string_view kProgressReplacing = "replacing";
inline constexpr std::string_view kProgressStarting = "starting";

// Sends one "monitor_progress"; "推送监控进度失败：{}" when it could not be delivered.
Check report_progress(const LifecycleEnvironment& env, std::string_view progress);

// The systemd user unit the start script installs; removed on uninstall.
inline constexpr std::string_view kMonitorUnit = "lumivorne-monitor.service";
std::filesystem::path monitor_unit_file();

// HOME must name an absolute folder before anything is copied, started or deleted.
Check require_home();

// "<resource folder>/resources/monitor/linux".
std::filesystem::path bundle_source_folder(const std::filesystem::path& resource_folder);

Check install_builtin_monitor(const LifecycleEnvironment& env);
Check run_sh(const std::filesystem::path& script, const LifecycleTimings& timings);
Check start_platform(MonitorService& service, const LifecycleTimings& timings);
Check start_platform_with_retry(MonitorService& service, const LifecycleTimings& timings);
Check monitor_stop_blocking(MonitorService& service, const LifecycleTimings& timings);
Check ensure_installed_and_start(const LifecycleEnvironment& env);

// The command bodies; each answers the status afterwards or the error text.
using StatusOrError = Result<MonitorStatus>;
StatusOrError monitor_install(const LifecycleEnvironment& env);
StatusOrError monitor_start(const LifecycleEnvironment& env);
StatusOrError monitor_stop(const LifecycleEnvironment& env);
StatusOrError monitor_uninstall(const LifecycleEnvironment& env);

}  // namespace lv::monitor
