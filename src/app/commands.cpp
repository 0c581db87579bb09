#include "app/commands.h"

#include "app/main_window.h"
#include "device/device_commands.h"
#include "monitor/monitor_commands.h"
#include "content/content_commands.h"

namespace lv {

void install_commands(CommandTable& table) {
  install_main_window_commands(table);
  install_device_commands(table);
  install_monitor_commands(table);
  install_content_commands(table);
}

}  // namespace lv
