#pragma once
// The main window's life: bring to front, hide on close, and its three commands.
#include "core/command_table.h"
#include "floating/floating_service.h"
#include "shell/shell.h"

namespace lv {

// Shows, unminimizes, raises and focuses window "main"; always-on-top is cleared again 250 ms later.
// Safe from any thread; never blocks.
void show_main_window(shell::Shell& shell);

// Runs for every window event on the main thread: hides "main" instead of closing it,
// and closes the detail card before the capsule goes.
void on_window_event(shell::Events& events, floating::FloatingService& floating, shell::Window& w,
                     shell::WindowEventKind kind, bool& prevent);

void install_main_window_commands(CommandTable& table, shell::Shell& shell);

}  // namespace lv
