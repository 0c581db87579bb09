#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/command_table.h"
#include "monitor/monitor_lifecycle.h"

namespace lv {

struct MonitorCommandOptions {
  // Where the monitor program's bundle is found; the process's resource folder by default.
  std::function<std::optional<std::filesystem::path>(std::string& error)> resource_folder;
  // Shows the diagnostics archive to the user; the desktop's file manager by default.
  std::function<void(const std::filesystem::path&)> reveal;
  monitor::LifecycleTimings timings;
};

// The monitor's commands: status and integrity, the life cycle, mode, layer map, task slots and diagnostics.
void install_monitor_commands(CommandTable& table, MonitorCommandOptions options = {});

}  // namespace lv
