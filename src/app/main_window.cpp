#include "app/main_window.h"

#include <chrono>
#include <thread>

#include "shell/main_thread.h"

namespace lv {
namespace {

void bring_to_front(shell::Shell& shell) {
  shell::Window* w = shell.window("main");
  if (!w) return;
  // Each step is tried even when an earlier one was refused.
  w->show();
  w->unminimize();
  w->set_always_on_top(true);
  w->set_focus();
}

asio::awaitable<Answer> main_window_show(CommandCall& call) {
  AppContext& app = call.app;
  const bool exists = shell::on_main(app.shell, [&] { return app.shell.window("main") != nullptr; });
  if (!exists) co_return Answer::error("main window not found");
  show_main_window(app);
  co_return Answer::success(nullptr);
}

asio::awaitable<Answer> main_window_toggle(CommandCall& call) {
  AppContext& app = call.app;
  auto result = shell::on_main(app.shell, [&]() -> std::optional<bool> {
    shell::Window* w = app.shell.window("main");
    if (!w) return std::nullopt;
    return w->is_visible().value_or(false);
  });
  if (!result) co_return Answer::error("main window not found");
  if (*result) {
    shell::on_main(app.shell, [&] {
      if (shell::Window* w = app.shell.window("main")) w->hide();
    });
    app.shell.emit("main_window_hidden", nullptr);
    co_return Answer::success(false);
  }
  show_main_window(app);
  app.shell.emit("main_window_shown", nullptr);
  co_return Answer::success(true);
}

asio::awaitable<Answer> main_window_visible(CommandCall& call) {
  AppContext& app = call.app;
  co_return Answer::success(shell::on_main(app.shell, [&] {
    shell::Window* w = app.shell.window("main");
    return w != nullptr && w->is_visible().value_or(false);
  }));
}

}  // namespace

void show_main_window(AppContext& app) {
  shell::Shell& shell = app.shell;
  if (shell.on_main_thread()) bring_to_front(shell);
  else shell.post([&shell] { bring_to_front(shell); });
  try {
    std::thread([&shell] {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      shell.post([&shell] {
        if (shell::Window* w = shell.window("main")) w->set_always_on_top(false);
      });
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the pause: clear it at once rather than leave the window pinned.
    shell.post([&shell] {
      if (shell::Window* w = shell.window("main")) w->set_always_on_top(false);
    });
  }
}

void on_window_event(AppContext& app, const std::function<void()>& close_detail, shell::Window& w,
                     shell::WindowEventKind kind, bool& prevent) {
  if (kind != shell::WindowEventKind::CloseRequested) return;
  if (w.label() == "main") {
    prevent = true;
    w.hide();
    app.shell.emit("main_window_hidden", nullptr);
  } else if (w.label() == "floating") {
    close_detail();
    app.shell.emit("floating_closed", nullptr);
  }
}

void install_main_window_commands(CommandTable& table) {
  table.set_async("main_window_show", main_window_show);
  table.set_async("main_window_toggle", main_window_toggle);
  table.set_async("main_window_visible", main_window_visible);
}

}  // namespace lv
