#pragma once
// The floating windows on the desktop shell: each call runs on the main thread, whichever thread asks.
#include <functional>

#include "floating/window_system.h"
#include "shell/events.h"
#include "shell/main_loop.h"
#include "shell/windows.h"

namespace lv::floating {

class ShellWindowSystem final : public WindowSystem {
 public:
  ShellWindowSystem(shell::Windows& windows, shell::MainLoop& loop, shell::Events& events)
      : windows_(windows), loop_(loop), events_(events) {}

  bool exists(std::string_view label) override;
  Result<void> create(const FloatingWindowSpec& spec) override;
  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> request_close(std::string_view label) override;
  Result<void> set_always_on_top(std::string_view label, bool on) override;
  Result<void> set_click_through(std::string_view label, bool on) override;
  Result<void> set_focusable(std::string_view label, bool on) override;
  Result<void> move_physical(std::string_view label, PhysicalPoint p) override;
  Result<void> move_logical(std::string_view label, Point p) override;
  Result<void> resize_physical(std::string_view label, PhysicalSize s) override;
  Result<void> resize_logical(std::string_view label, double width, double height) override;
  Result<bool> is_visible(std::string_view label) override;
  Result<Point> outer_position(std::string_view label) override;
  Result<Extent> inner_size(std::string_view label) override;
  Result<double> scale_factor(std::string_view label) override;
  Result<Point> cursor_position() override;
  Result<std::vector<DisplayArea>> displays(std::string_view label) override;
  Result<std::optional<DisplayArea>> primary_display() override;
  bool compositing() override;
  Result<void> emit(const std::string& event, const json& payload) override;

 private:
  // Runs one operation on the window with this label; a refusal or a missing window is an error text.
  Result<void> operate(std::string_view label, std::string_view what, const std::function<bool(shell::Window&)>& op);
  template <class T>
  Result<T> query(std::string_view label, std::string_view what,
                  const std::function<std::optional<T>(shell::Window&)>& read);

  // Runs `step` on the main thread and waits for its result there or on this thread.
  template <class F>
  auto on_main(F step) -> std::invoke_result_t<F&>;

  shell::Windows& windows_;
  shell::MainLoop& loop_;
  shell::Events& events_;
};

}  // namespace lv::floating
