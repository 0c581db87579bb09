/*
 * Shows, hides and reports on the window labelled "main", for commands, other callers and close
 * requests. The commands are coroutines that reach the window through shell::on_main and look it
 * up by label in each step, since it may be gone by the next one. Toggling and closing announce
 * the change with an event, while main_window_show emits none.
 */
#include "app/main_window.h"

#include <chrono>

namespace lv {
namespace {

constexpr auto kOnTopPause = std::chrono::milliseconds(250);

void bring_to_front(shell::Windows& windows) {
  shell::Window* w = windows.window("main");
  if (!w) return;
  // Each step is tried even when an earlier one was refused.
  w->show();
  w->unminimize();
  w->set_always_on_top(true);
  w->set_focus();
}

asio::awaitable<Answer> main_window_show(shell::Shell& shell) {
  const bool exists = co_await shell::on_main(shell, [&shell] { return shell.window("main") != nullptr; });
  if (!exists) co_return Answer::error("main window not found");
  // Away from the main thread this only queues the work, so the answer may go out before the
  // window is visible.
  show_main_window(shell);
  co_return Answer::success(nullptr);
}

asio::awaitable<Answer> main_window_toggle(shell::Shell& shell) {
  // An empty optional means there is no window, which is an error; false means hidden or that
  // visibility could not be read, and both lead to showing it.
  const auto visible = co_await shell::on_main(shell, [&shell]() -> std::optional<bool> {
    shell::Window* w = shell.window("main");
    if (!w) return std::nullopt;
    return w->is_visible().value_or(false);
  });
  if (!visible) co_return Answer::error("main window not found");
  if (*visible) {
    co_await shell::on_main(shell, [&shell] {
      if (shell::Window* w = shell.window("main")) w->hide();
    });
    shell.emit("main_window_hidden", nullptr);
    co_return Answer::success(false);
  }
  show_main_window(shell);
  shell.emit("main_window_shown", nullptr);
  co_return Answer::success(true);
}

asio::awaitable<Answer> main_window_visible(shell::Shell& shell) {
  const bool visible = co_await shell::on_main(shell, [&shell] {
    shell::Window* w = shell.window("main");
    return w != nullptr && w->is_visible().value_or(false);
  });
  co_return Answer::success(visible);
}

}  // namespace

void show_main_window(shell::Shell& shell) {
  if (shell.on_main_thread())
    bring_to_front(shell);
  else
    shell.post([&shell] { bring_to_front(shell); });
  // The window is looked up again because it may be gone by then. Calls are not merged: with a
  // second call after 100 ms, the first timer clears the flag 150 ms after that call.
  shell.post_after(kOnTopPause, [&shell] {
    if (shell::Window* w = shell.window("main")) w->set_always_on_top(false);
  });
}

void on_window_event(shell::Events& events, floating::FloatingService& floating, shell::Window& w,
                     shell::WindowEventKind kind, bool& prevent) {
  // For "main", prevent is set so the window survives hidden and can be shown again; for other
  // windows it keeps the caller's value.
  if (kind != shell::WindowEventKind::CloseRequested) return;
  if (w.label() == "main") {
    prevent = true;
    w.hide();
    events.emit("main_window_hidden", nullptr);
  } else if (w.label() == "floating") {
    floating.close_detail();
    events.emit("floating_closed", nullptr);
  }
}

void install_main_window_commands(CommandTable& table, shell::Shell& shell) {
  table.set_async("main_window_show", [&shell](CommandCall&) { return main_window_show(shell); });
  table.set_async("main_window_toggle", [&shell](CommandCall&) { return main_window_toggle(shell); });
  table.set_async("main_window_visible", [&shell](CommandCall&) { return main_window_visible(shell); });
}

}  // namespace lv
