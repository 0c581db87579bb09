/*
 * Fills one table through five installers. The main window's commands capture the shell by
 * reference, so it must outlive their use.
 */
#include "app/commands.h"

#include "app/main_window.h"

namespace lv {

void install_commands(CommandTable& table, const Services& services) {
  install_main_window_commands(table, services.shell);
  device::install_device_commands(table, services.device);
  monitor::install_monitor_commands(table, services.monitor);
  content::install_content_commands(table, services.content);
  floating::install_floating_commands(table, services.floating);
}

}  // namespace lv
