#include "app/commands.h"

#include "app/main_window.h"

namespace lv {

void install_commands(CommandTable& table) { install_main_window_commands(table); }

}  // namespace lv
