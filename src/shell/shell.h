#pragma once
// The desktop shell as the rest of the program sees it: windows by label, events to every page,
// the clipboard, the configuration folder, the tray and the main loop.
// Window operations and queries run on the main thread only; emit, post and exit are safe from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer.h"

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
  virtual const std::string& label() const = 0;

  // Operations answer false when the platform refused them.
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool unminimize() = 0;
  virtual bool set_focus() = 0;
  virtual bool set_always_on_top(bool on) = 0;
  virtual bool set_focusable(bool on) = 0;
  virtual bool set_ignore_cursor_events(bool ignore) = 0;
  virtual bool set_position(Position p, Units units) = 0;
  virtual bool set_size(Size s, Units units) = 0;
  virtual bool close() = 0;  // as if the user closed it: the close hook may veto

  virtual std::optional<bool> is_visible() const = 0;
  virtual std::optional<bool> is_focused() const = 0;
  virtual std::optional<bool> is_always_on_top() const = 0;
  virtual std::optional<Position> outer_position() const = 0;  // physical
  virtual std::optional<Size> inner_size() const = 0;          // physical
  virtual std::optional<Size> outer_size() const = 0;          // physical
  virtual std::optional<double> scale_factor() const = 0;
  virtual std::optional<std::string> title() const = 0;
  virtual std::optional<Monitor> current_monitor() const = 0;
};

enum class WindowEventKind { CloseRequested, Destroyed };

struct TrayItem {
  std::string id;
  std::string text;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<std::uint8_t> icon_rgba;  // empty: no icon
  int icon_width = 0, icon_height = 0;
  std::vector<TrayItem> items;
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void()> on_left_click;  // each press and each release
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Main thread only.
  virtual Window* window(std::string_view label) = 0;
  virtual Window* create_window(const WindowSpec& spec, std::string& error) = 0;
  virtual std::vector<Window*> windows() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Position> cursor_position() = 0;  // physical
  // Whether a compositing manager runs on the screen, so transparent windows show what lies beneath.
  virtual bool compositing() = 0;
  virtual std::optional<std::string> clipboard_text() = 0;
  virtual bool set_clipboard_text(const std::string& text) = 0;
  virtual bool build_tray(TraySpec spec, std::string& error) = 0;
  virtual void open_external(const std::string& url) = 0;

  // Runs for every close request and destruction; set `prevent` to veto a close request.
  using WindowEventHook = std::function<void(Window& w, WindowEventKind kind, bool& prevent)>;
  virtual void set_window_event_hook(WindowEventHook hook) = 0;

  // Any thread.
  virtual void emit(const std::string& event, const json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const json& payload) = 0;
  virtual void post(std::function<void()> task) = 0;  // FIFO on the main loop
  virtual bool on_main_thread() const = 0;
  virtual void exit(int code) = 0;
  virtual std::filesystem::path config_dir() const = 0;
};

}  // namespace lv::shell
