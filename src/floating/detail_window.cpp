/*
 * Closes the detail window if the shell has one.
 */
#include "floating/detail_window.h"

namespace lv::floating {

void close_detail(AppContext& app) {
  if (shell::Window* w = app.shell.window("floating-detail")) w->close();
}

}  // namespace lv::floating
