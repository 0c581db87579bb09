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

bool MonitorService::process_running_cached() {
  std::lock_guard lock(m_);
  if (process_check_ && Clock::now() - process_check_->first < std::chrono::seconds(2)) return process_check_->second;
  ++process_checks_;
  const bool running = monitor_process_running();
  process_check_.emplace(Clock::now(), running);
  return running;
}

std::size_t MonitorService::process_checks_run() const {
  std::lock_guard lock(m_);
  return process_checks_;
}

bool MonitorService::running() {
  return monitor_port_open() && loopback_port_is_mine(kMonitorPort) && process_running_cached();
}

MonitorStatus MonitorService::status() {
  MonitorStatus s;
  const auto missing = package_missing_files();
  if (missing.empty()) s.version = read_text_file(monitor_dir() / kVersionFile);
  s.mode = current_mode();
  s.running = running();
  s.installed = missing.empty();
  return s;
}

}  // namespace lv::monitor
