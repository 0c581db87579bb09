#pragma once
// The application's windows by label, the monitors and the cursor. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "shell/window.h"

namespace lv::shell {

enum class WindowEventKind { CloseRequested, Destroyed };

class Windows {
 public:
  virtual ~Windows() = default;

  virtual Window* window(std::string_view label) = 0;
  // Fails when a window with the label exists or the platform refuses.
  virtual Result<Window*> create_window(const WindowSpec& spec) = 0;
  virtual std::vector<Window*> windows() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Position> cursor_position() = 0;  // physical
  // Whether a compositing manager runs on the screen, so transparent windows show what lies beneath.
  virtual bool compositing() = 0;

  // Runs for every close request and destruction; set `prevent` to veto a close request.
  using WindowEventHook = std::function<void(Window& w, WindowEventKind kind, bool& prevent)>;
  virtual void set_window_event_hook(WindowEventHook hook) = 0;
};

}  // namespace lv::shell
