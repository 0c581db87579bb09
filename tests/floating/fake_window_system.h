/*
 * Operations that alter a window go through change, which logs, then looks for a planned failure,
 * then touches the record; queries about a window go through read, which does the same without
 * logging. Both hold one mutex over the windows, log, events and failures, and so do emit and the
 * calls that name no window, apart from compositing. Tests plan failures and set the display
 * values beforehand, then inspect copies of the results.
 */
#pragma once
// A window system that keeps its windows as plain records and logs every operation, so the floating
// commands run without a display. Any operation can be told to fail with a text.
#include <fmt/format.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "floating/window_system.h"

namespace lv::test {

// The defaults for visible, focusable and always_on_top last until create overwrites them from the
// spec. Position, click-through and focus start from the values here.
struct FakeWindow {
  floating::FloatingWindowSpec spec;
  bool visible = true;
  bool focusable = true;
  bool always_on_top = false;
  bool click_through = false;
  bool focused = false;
  floating::Point position;  // physical
  floating::Extent size;     // physical
};

class FakeWindowSystem final : public floating::WindowSystem {
 public:
  // One factor serves every window and turns logical units into physical ones. Tests write this
  // and the four fields below directly, without the lock, so set them before another thread uses
  // the fake.
  double scale = 1;
  bool composited = true;
  // Equal to the first entry of all_displays but stored separately; a test that changes one may
  // need to change the other.
  std::optional<floating::DisplayArea> primary = floating::DisplayArea{{0, 0, 1920, 1040}, 1};
  std::vector<floating::DisplayArea> all_displays = {{{0, 0, 1920, 1040}, 1}, {{1920, 0, 1280, 1024}, 1}};
  floating::Point cursor{300, 200};

  // The next call of this operation (for any window) answers this error text.
  void fail(const std::string& op, const std::string& text) {
    std::lock_guard hold(m_);
    failures_[op] = text;
  }
  std::vector<std::string> log() {
    std::lock_guard hold(m_);
    return log_;
  }
  // Events are kept, so a test that clears the log still finds earlier announcements in events().
  void clear_log() {
    std::lock_guard hold(m_);
    log_.clear();
  }
  std::vector<std::pair<std::string, json>> events() {
    std::lock_guard hold(m_);
    return events_;
  }
  // Returns a copy, so a snapshot taken before an operation does not show its effect; ask again
  // afterwards.
  std::optional<FakeWindow> window(const std::string& label) {
    std::lock_guard hold(m_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
  }
  // As if the window went away by itself.
  void remove(const std::string& label) {
    // Bypasses change: nothing is logged and no planned failure is used up.
    std::lock_guard hold(m_);
    windows_.erase(label);
  }

  // Cannot fail and is not logged.
  bool exists(std::string_view label) override {
    std::lock_guard hold(m_);
    return windows_.contains(std::string(label));
  }
  Result<void> create(const floating::FloatingWindowSpec& spec) override {
    // The empty first function is never called for create; passing a second one selects the branch
    // of change that works without an existing record.
    return change(
        spec.label, "create", [&](FakeWindow&) {},
        [&] {
          FakeWindow w{spec};
          w.visible = spec.visible;
          w.focusable = spec.focusable;
          w.always_on_top = spec.always_on_top;
          // The spec is in logical units and the record in physical ones: a width of 276 at scale
          // 2 is stored as 552.
          w.size = {spec.width * scale, spec.height * scale};
          windows_[spec.label] = w;
        });
  }
  Result<void> show(std::string_view l) override {
    return change(l, "show", [](FakeWindow& w) { w.visible = true; });
  }
  Result<void> hide(std::string_view l) override {
    return change(l, "hide", [](FakeWindow& w) { w.visible = false; });
  }
  Result<void> focus(std::string_view l) override {
    // Other windows keep their focused flag, so more than one record can be focused at a time.
    return change(l, "focus", [](FakeWindow& w) { w.focused = true; });
  }
  Result<void> request_close(std::string_view l) override {
    // The record is gone before the call returns; there is no delay between the request and the
    // closing.
    return change(
        l, "request_close", [](FakeWindow&) {}, [&] { windows_.erase(std::string(l)); });
  }
  Result<void> set_always_on_top(std::string_view l, bool on) override {
    // The argument becomes part of the logged name, so a test can tell on from off; failure() cuts
    // it off again.
    return change(l, fmt::format("set_always_on_top({})", on), [on](FakeWindow& w) { w.always_on_top = on; });
  }
  Result<void> set_click_through(std::string_view l, bool on) override {
    return change(l, fmt::format("set_click_through({})", on), [on](FakeWindow& w) { w.click_through = on; });
  }
  Result<void> set_focusable(std::string_view l, bool on) override {
    return change(l, fmt::format("set_focusable({})", on), [on](FakeWindow& w) { w.focusable = on; });
  }
  Result<void> move_physical(std::string_view l, floating::PhysicalPoint p) override {
    return change(l, fmt::format("move_physical({}, {})", p.x, p.y), [&](FakeWindow& w) {
      w.position = {1.0 * p.x, 1.0 * p.y};
    });
  }
  Result<void> move_logical(std::string_view l, floating::Point p) override {
    return change(l, fmt::format("move_logical({}, {})", p.x, p.y), [&](FakeWindow& w) {
      // The log shows the logical values given, the record the scaled ones: 100 at scale 2 is
      // stored as 200.
      w.position = {p.x * scale, p.y * scale};
    });
  }
  Result<void> resize_physical(std::string_view l, floating::PhysicalSize s) override {
    return change(l, fmt::format("resize_physical({}, {})", s.width, s.height), [&](FakeWindow& w) {
      w.size = {1.0 * s.width, 1.0 * s.height};
    });
  }
  Result<void> resize_logical(std::string_view l, double width, double height) override {
    return change(l, fmt::format("resize_logical({}, {})", width, height), [&](FakeWindow& w) {
      w.size = {width * scale, height * scale};
    });
  }

  Result<bool> is_visible(std::string_view l) override {
    return read<bool>(l, "is_visible", [](const FakeWindow& w) { return w.visible; });
  }
  Result<floating::Point> outer_position(std::string_view l) override {
    return read<floating::Point>(l, "outer_position", [](const FakeWindow& w) { return w.position; });
  }
  Result<floating::Extent> inner_size(std::string_view l) override {
    return read<floating::Extent>(l, "inner_size", [](const FakeWindow& w) { return w.size; });
  }
  Result<double> scale_factor(std::string_view l) override {
    return read<double>(l, "scale_factor", [this](const FakeWindow&) { return scale; });
  }
  Result<floating::Point> cursor_position() override {
    std::lock_guard hold(m_);
    if (auto e = failure("cursor_position")) return Result<floating::Point>::failure(*e);
    return Result<floating::Point>::success(cursor);
  }
  Result<std::vector<floating::DisplayArea>> displays(std::string_view l) override {
    // The label must name an existing window, although the answer is the same for all of them.
    return read<std::vector<floating::DisplayArea>>(l, "displays", [this](const FakeWindow&) { return all_displays; });
  }
  Result<std::optional<floating::DisplayArea>> primary_display() override {
    std::lock_guard hold(m_);
    if (auto e = failure("primary_display")) return Result<std::optional<floating::DisplayArea>>::failure(*e);
    return Result<std::optional<floating::DisplayArea>>::success(primary);
  }
  bool compositing() override { return composited; }
  Result<void> emit(const std::string& event, const json& payload) override {
    std::lock_guard hold(m_);
    // Logged before the failure check, so a failed emit shows in the log but not in events().
    log_.push_back("emit " + event);
    if (auto e = failure("emit")) return Result<void>::failure(*e);
    events_.emplace_back(event, payload);
    return Result<void>::success();
  }

 private:
  // Call with m_ held: it changes failures_ and must not lock, since the mutex is not recursive.
  std::optional<std::string> failure(const std::string& op) {
    // "set_focusable(true)" is cut at the bracket to "set_focusable". Without a bracket find gives
    // npos and substr keeps the whole name.
    const std::string name = op.substr(0, op.find('('));
    auto it = failures_.find(name);
    if (it == failures_.end()) return std::nullopt;
    // Copied out before the erase, which destroys the stored text.
    std::string text = it->second;
    failures_.erase(it);
    return text;
  }

  // Build is given by create and request_close, which add or erase a record; the other operations
  // pass Apply alone and edit one in place. Both functions run with m_ held, so they must use
  // windows_ directly; calling a public method from them would deadlock.
  template <class Apply, class Build = std::nullptr_t>
  Result<void> change(std::string_view label, const std::string& op, Apply apply, Build build = nullptr) {
    std::lock_guard hold(m_);
    const std::string l(label);
    // Comes first, so an attempt on a missing window or one that is made to fail is logged too.
    log_.push_back(l + "." + op);
    if (auto e = failure(op)) return Result<void>::failure(*e);
    if constexpr (!std::is_same_v<Build, std::nullptr_t>) {
      // Create needs the label to be free, while closing needs it to be taken.
      if (op == "create" && windows_.contains(l)) return Result<void>::failure("window exists");
      if (op != "create" && !windows_.contains(l)) return Result<void>::failure("window not found");
      build();
      return Result<void>::success();
    } else {
      auto it = windows_.find(l);
      if (it == windows_.end()) return Result<void>::failure("window not found");
      apply(it->second);
      return Result<void>::success();
    }
  }

  template <class T, class Get>
  Result<T> read(std::string_view label, const std::string& op, Get get) {
    std::lock_guard hold(m_);
    // A planned failure wins over a missing window, and is used up even when the window does not
    // exist.
    if (auto e = failure(op)) return Result<T>::failure(*e);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return Result<T>::failure("window not found");
    return Result<T>::success(T(get(it->second)));
  }

  std::mutex m_;
  std::map<std::string, FakeWindow> windows_;
  std::vector<std::string> log_;
  std::vector<std::pair<std::string, json>> events_;
  std::map<std::string, std::string> failures_;
};

}  // namespace lv::test
