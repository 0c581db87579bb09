/*
 * Puts one gate in front of the platform's window code: an operation or query first passes
 * usable(), which throws off the main thread and answers false for a window that is gone, and only
 * then reaches its _impl counterpart. Positions and sizes are converted here with the current
 * scale factor, so the implementations deal in logical pixels alone.
 */
#include "shell/window.h"

#include <stdexcept>

namespace lv::shell {

// The thread is checked before exists(), so a worker never gets as far as the platform's state.
bool Window::usable() const {
  if (!loop_.on_main_thread()) throw std::logic_error("window " + label_ + " used off the main thread");
  return exists();
}

// Short-circuiting keeps the _impl call from running on a window that is gone.
bool Window::show() { return usable() && show_impl(); }
bool Window::hide() { return usable() && hide_impl(); }
bool Window::unminimize() { return usable() && unminimize_impl(); }
bool Window::set_focus() { return usable() && set_focus_impl(); }
bool Window::set_always_on_top(bool on) { return usable() && set_always_on_top_impl(on); }
bool Window::set_focusable(bool on) { return usable() && set_focusable_impl(on); }
bool Window::set_ignore_cursor_events(bool ignore) { return usable() && set_ignore_cursor_events_impl(ignore); }
bool Window::close() { return usable() && close_impl(); }

bool Window::set_position(Position p, Units units) {
  if (!usable()) return false;
  // Dividing turns physical pixels into logical ones: at scale 2, x = 300 becomes 150, while
  // logical input is divided by 1. scale() may ask the platform, so it has to follow the usable()
  // check.
  const double s = scale(units);
  return set_position_impl({p.x / s, p.y / s});
}

bool Window::set_size(Size size, Units units) {
  if (!usable()) return false;
  const double s = scale(units);
  return set_size_impl({size.width / s, size.height / s});
}

// The implementation returns an optional itself, so a failed platform query also comes out empty.
std::optional<bool> Window::is_visible() const { return usable() ? is_visible_impl() : std::nullopt; }

std::optional<bool> Window::is_focused() const {
  if (!usable()) return std::nullopt;
  return is_focused_impl();
}

std::optional<bool> Window::is_always_on_top() const {
  if (!usable()) return std::nullopt;
  return is_always_on_top_impl();
}

std::optional<Position> Window::outer_position() const {
  if (!usable()) return std::nullopt;
  const Position p = outer_position_impl();
  const double s = scale_factor_impl();
  // The reverse of set_position: a logical 150 at scale 2 is reported as 300.
  return Position{p.x * s, p.y * s};
}

std::optional<Size> Window::inner_size() const {
  if (!usable()) return std::nullopt;
  const Size size = inner_size_impl();
  const double s = scale_factor_impl();
  return Size{size.width * s, size.height * s};
}

std::optional<Size> Window::outer_size() const {
  if (!usable()) return std::nullopt;
  const Size size = outer_size_impl();
  const double s = scale_factor_impl();
  return Size{size.width * s, size.height * s};
}

std::optional<double> Window::scale_factor() const {
  if (!usable()) return std::nullopt;
  return scale_factor_impl();
}

std::optional<std::string> Window::title() const {
  if (!usable()) return std::nullopt;
  return title_impl();
}

std::optional<Monitor> Window::current_monitor() const { return usable() ? current_monitor_impl() : std::nullopt; }

}  // namespace lv::shell
