#pragma once
#include "app/command_table.h"

namespace lv {

// Installs every subsystem's command bodies into the table.
void install_commands(CommandTable& table);

}  // namespace lv
