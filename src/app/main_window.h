#pragma once
// The main window's life: bring to front, hide on close, and its three commands.
#include <functional>

#include "app/app_context.h"
#include "app/command_table.h"

namespace lv {

// Shows, unminimizes, raises and focuses window "main"; always-on-top is cleared again 250 ms later.
// Safe from any thread; never blocks.
void show_main_window(AppContext& app);

// Runs for every window event on the main thread: hides "main" instead of closing it,
// and runs `close_detail` before the capsule goes.
void on_window_event(AppContext& app, const std::function<void()>& close_detail, shell::Window& w,
                     shell::WindowEventKind kind, bool& prevent);

void install_main_window_commands(CommandTable& table);

}  // namespace lv
