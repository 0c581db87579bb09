#pragma once
// One window of the application, by label. The public operations hold the rules every platform
// shares: a window that is gone refuses everything, operations run on the main thread only, and
// positions and sizes cross in physical pixels (the platform works in logical ones).
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "shell/main_loop.h"

namespace lv::shell {

struct Position {
  double x = 0, y = 0;
};
struct Size {
  double width = 0, height = 0;
};

// A monitor in physical pixels.
struct Monitor {
  std::string name;
  Position position;
  Size size;
  Position work_position;
  Size work_size;
  double scale_factor = 1;
};

struct WindowSpec {
  std::string label;
  std::string url;  // page path with query, e.g. "index.html?window=floating"
  std::string title;
  Size size{800, 600};  // logical pixels
  std::optional<Size> min_size;
  std::optional<Position> position;  // logical pixels; absent: the window manager places it
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool focusable = true;
  bool skip_taskbar = false;
  bool resizable = true;
  bool visible = true;
  bool shadow = true;
};

enum class Units { Logical, Physical };

class Window {
 public:
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }

  // Operations answer false when the window is gone or the platform refused them.
  bool show();
  bool hide();
  bool unminimize();
  bool set_focus();
  bool set_always_on_top(bool on);
  bool set_focusable(bool on);
  bool set_ignore_cursor_events(bool ignore);
  bool set_position(Position p, Units units);
  bool set_size(Size s, Units units);
  bool close();  // as if the user closed it: the close hook may veto

  // Queries answer nothing when the window is gone.
  std::optional<bool> is_visible() const;
  std::optional<bool> is_focused() const;
  std::optional<bool> is_always_on_top() const;
  std::optional<Position> outer_position() const;  // physical
  std::optional<Size> inner_size() const;          // physical
  std::optional<Size> outer_size() const;          // physical
  std::optional<double> scale_factor() const;
  std::optional<std::string> title() const;
  std::optional<Monitor> current_monitor() const;

  // A page that must not be interrupted refuses the user's close requests while it holds a guard.
  // Guards belong to the page: a new document starts without any.
  std::uint64_t guard_close() {
    close_guards_.insert(next_guard_);
    return next_guard_++;
  }
  bool release_close_guard(std::uint64_t id) { return close_guards_.erase(id) > 0; }
  bool close_guarded() const { return !close_guards_.empty(); }
  void clear_close_guards() { close_guards_.clear(); }

 protected:
  Window(std::string label, const MainLoop& loop) : label_(std::move(label)), loop_(loop) {}

  virtual bool exists() const = 0;
  // Called only while the window exists, on the main thread; positions and sizes in logical pixels.
  virtual bool show_impl() = 0;
  virtual bool hide_impl() = 0;
  virtual bool unminimize_impl() = 0;
  virtual bool set_focus_impl() = 0;
  virtual bool set_always_on_top_impl(bool on) = 0;
  virtual bool set_focusable_impl(bool on) = 0;
  virtual bool set_ignore_cursor_events_impl(bool ignore) = 0;
  virtual bool set_position_impl(Position logical) = 0;
  virtual bool set_size_impl(Size logical) = 0;
  virtual bool close_impl() = 0;

  virtual std::optional<bool> is_visible_impl() const = 0;
  virtual bool is_focused_impl() const = 0;
  virtual bool is_always_on_top_impl() const = 0;
  virtual Position outer_position_impl() const = 0;
  virtual Size inner_size_impl() const = 0;
  virtual Size outer_size_impl() const = 0;
  virtual double scale_factor_impl() const = 0;
  virtual std::string title_impl() const = 0;
  virtual std::optional<Monitor> current_monitor_impl() const = 0;

 private:
  // Throws on a worker thread: a window call from there is a fault in the caller.
  bool usable() const;
  double scale(Units units) const { return units == Units::Physical ? scale_factor_impl() : 1; }

  std::string label_;
  const MainLoop& loop_;
  std::set<std::uint64_t> close_guards_;
  std::uint64_t next_guard_ = 1;
};

}  // namespace lv::shell
