#pragma once
// Puts every subsystem's command bodies into the table, each bound to its own service.
#include "content/content_service.h"
#include "core/command_table.h"
#include "device/device_service.h"
#include "floating/floating_service.h"
#include "monitor/monitor_service.h"
#include "shell/shell.h"

namespace lv {

struct Services {
  shell::Shell& shell;
  device::DeviceService& device;
  content::ContentService& content;
  monitor::MonitorService& monitor;
  floating::FloatingService& floating;
};

void install_commands(CommandTable& table, const Services& services);

}  // namespace lv
