#pragma once
// The window operations the capsule and its detail window need, by window label. Every call may come
// from any thread; an implementation carries it to wherever windows live. Failures carry the
// platform's own text, which the commands pass on unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer.h"
#include "core/result.h"
#include "floating/geometry.h"

namespace lv::floating {

// A borderless, transparent, fixed-size window without shadow that the taskbar and pager skip.
struct FloatingWindowSpec {
  std::string label;
  std::string url;  // page path with query
  std::string title;
  double width = 0, height = 0;  // logical pixels
  bool always_on_top = true;
  bool visible = true;
  bool focusable = true;
  bool operator==(const FloatingWindowSpec&) const = default;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual bool exists(std::string_view label) = 0;
  virtual Result<void> create(const FloatingWindowSpec& spec) = 0;
  virtual Result<void> show(std::string_view label) = 0;
  virtual Result<void> hide(std::string_view label) = 0;
  virtual Result<void> focus(std::string_view label) = 0;
  // Goes the way of a close by the user, through the close hook.
  virtual Result<void> request_close(std::string_view label) = 0;
  virtual Result<void> set_always_on_top(std::string_view label, bool on) = 0;
  // Pointer input passes through to the windows beneath.
  virtual Result<void> set_click_through(std::string_view label, bool on) = 0;
  virtual Result<void> set_focusable(std::string_view label, bool on) = 0;
  virtual Result<void> move_physical(std::string_view label, PhysicalPoint p) = 0;
  virtual Result<void> move_logical(std::string_view label, Point p) = 0;
  virtual Result<void> resize_physical(std::string_view label, PhysicalSize s) = 0;
  virtual Result<void> resize_logical(std::string_view label, double width, double height) = 0;

  virtual Result<bool> is_visible(std::string_view label) = 0;
  virtual Result<Point> outer_position(std::string_view label) = 0;  // physical
  virtual Result<Extent> inner_size(std::string_view label) = 0;     // physical
  virtual Result<double> scale_factor(std::string_view label) = 0;
  virtual Result<Point> cursor_position() = 0;  // physical
  // Every display's work area, as seen from the window.
  virtual Result<std::vector<DisplayArea>> displays(std::string_view label) = 0;
  virtual Result<std::optional<DisplayArea>> primary_display() = 0;
  // Whether a compositing manager runs, so transparent windows really are transparent.
  virtual bool compositing() = 0;

  virtual Result<void> emit(const std::string& event, const json& payload) = 0;
};

}  // namespace lv::floating
