/*
 * Decides whether the monitor runs by joining checks of rising cost: a connect to the port, the
 * owners of its listening sockets, then a match of those sockets' inodes with the ones monitor
 * processes hold. The process scan is kept for two seconds under one mutex and serves both
 * running() and process_running_cached(). status() combines that answer with the package check and
 * the version and mode kept in the monitor folder.
 */
#include "monitor/monitor_service.h"

#include "monitor/monitor_dir.h"
#include "monitor/port_owner.h"
#include "shell/resource_folder.h"
#include "shell/reveal_in_folder.h"

namespace lv::monitor {
namespace {

MonitorOptions with_defaults(MonitorOptions options) {
  if (!options.resource_folder) options.resource_folder = shell::resource_folder;
  if (!options.reveal) options.reveal = [](const std::filesystem::path& file) { shell::reveal_in_folder(file); };
  return options;
}

}  // namespace

MonitorService::MonitorService(Runtime& runtime, shell::Events& events, MonitorOptions options)
    : runtime_(runtime), events_(events), options_(with_defaults(std::move(options))) {}

MonitorProcesses MonitorService::processes_cached() {
  std::lock_guard lock(m_);
  // Tested under the lock, so a caller that waited for a scan finds its result here: at 1.9 s the
  // copy is reused, at 2 s a new scan runs.
  if (process_check_ && Clock::now() - process_check_->first < std::chrono::seconds(2)) return process_check_->second;
  ++process_checks_;
  process_check_.emplace(Clock::now(), find_monitor_processes());
  return process_check_->second;
}

bool MonitorService::process_running_cached() {
  const MonitorProcesses processes = processes_cached();
  return !processes.readable || processes.found;  // no way to look: trust the port
}

std::size_t MonitorService::process_checks_run() const {
  std::lock_guard lock(m_);
  return process_checks_;
}

bool MonitorService::running() {
  if (!monitor_port_open()) return false;
  const auto listeners = loopback_listeners_on(kMonitorPort);
  if (!all_mine(listeners)) return false;
  // Another program of this user on the port is not the monitor, even while a monitor process runs.
  const MonitorProcesses processes = processes_cached();
  // Without a process table there are no inodes to compare, so the port and owner checks decide
  // alone.
  if (!processes.readable) return true;
  for (const auto& listener : listeners)
    if (processes.sockets.contains(listener.inode)) return true;
  return false;
}

MonitorStatus MonitorService::status() {
  MonitorStatus s;
  const auto missing = package_missing_files();
  // With a file missing from the package the version stays empty.
  if (missing.empty()) s.version = read_text_file(monitor_dir() / kVersionFile);
  s.mode = current_mode();
  s.running = running();
  s.installed = missing.empty();
  return s;
}

}  // namespace lv::monitor
