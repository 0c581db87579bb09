#pragma once
#include "app/command_table.h"

namespace lv {

// The monitor's read-only commands: monitor_status and monitor_check_integrity.
void install_monitor_commands(CommandTable& table);

}  // namespace lv
