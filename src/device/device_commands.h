#pragma once
#include "app/command_table.h"

namespace lv {

// The device link's commands: relay, close, serial list, last port, connect, and the four driver
// commands that only another platform needs.
void install_device_commands(CommandTable& table);

}  // namespace lv
