#pragma once
// A shell without a display: windows are plain records, every operation and event is logged, and
// time is a virtual clock the test moves, so command bodies can be tested without GTK or sleeping.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/shell.h"

namespace lv::shell {

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(const WindowSpec& spec, const MainLoop& loop, std::vector<std::string>& log, std::mutex& m)
      : Window(spec.label, loop),
        spec_(spec),
        log_(log),
        m_(m),
        visible_(spec.visible),
        position_(spec.position.value_or(Position{})),
        size_(spec.size) {}

  const WindowSpec& spec() const { return spec_; }
  bool closed() const { return closed_; }
  void set_fail_queries(bool f) { fail_queries_ = f; }

 protected:
  bool exists() const override { return true; }
  bool show_impl() override { return record("show", visible_ = true); }
  bool hide_impl() override { return record("hide", (visible_ = false, true)); }
  bool unminimize_impl() override { return record("unminimize", true); }
  bool set_focus_impl() override { return record("set_focus", true); }
  bool set_always_on_top_impl(bool on) override {
    on_top_ = on;
    return record(on ? "set_always_on_top(true)" : "set_always_on_top(false)", true);
  }
  bool set_focusable_impl(bool on) override {
    return record(on ? "set_focusable(true)" : "set_focusable(false)", true);
  }
  bool set_ignore_cursor_events_impl(bool ignore) override {
    return record(ignore ? "set_ignore_cursor_events(true)" : "set_ignore_cursor_events(false)", true);
  }
  bool set_position_impl(Position p) override { return record("set_position", (position_ = p, true)); }
  bool set_size_impl(Size s) override { return record("set_size", (size_ = s, true)); }
  bool close_impl() override { return record("close", closed_ = true); }

  std::optional<bool> is_visible_impl() const override {
    return fail_queries_ ? std::nullopt : std::optional<bool>(visible_);
  }
  bool is_focused_impl() const override { return true; }
  bool is_always_on_top_impl() const override { return on_top_; }
  Position outer_position_impl() const override { return position_; }
  Size inner_size_impl() const override { return size_; }
  Size outer_size_impl() const override { return size_; }
  double scale_factor_impl() const override { return 1.0; }
  std::string title_impl() const override { return spec_.title; }
  std::optional<Monitor> current_monitor_impl() const override;

 private:
  bool record(const std::string& op, bool result) {
    std::lock_guard lock(m_);
    log_.push_back(spec_.label + "." + op);
    return result;
  }
  WindowSpec spec_;
  std::vector<std::string>& log_;
  std::mutex& m_;
  bool visible_ = true, on_top_ = false, closed_ = false, fail_queries_ = false;
  Position position_;
  Size size_;
};

struct EmittedEvent {
  std::string target;  // empty: every window
  std::string event;
  json payload;
};

class HeadlessShell final : public Shell {
 public:
  HeadlessShell() : main_thread_(std::this_thread::get_id()) {}

  Window* window(std::string_view label) override;
  Result<Window*> create_window(const WindowSpec& spec) override;
  std::vector<Window*> windows() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override { return monitors().front(); }
  std::optional<Position> cursor_position() override { return Position{100, 100}; }
  bool compositing() override { return compositing_; }
  void set_window_event_hook(WindowEventHook hook) override { hook_ = std::move(hook); }

  std::optional<std::string> clipboard_text() override { return clipboard_; }
  bool set_clipboard_text(const std::string& text) override { return (clipboard_ = text, true); }
  void open_external(const std::string& url) override { record("open_external " + url); }
  std::filesystem::path config_dir() const override { return config_dir_; }
  Result<void> build_tray(TraySpec spec) override;

  void emit(const std::string& event, const json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const json& payload) override;
  void emit_paced(const std::string& event, std::string payload_json, std::function<void()> taken) override;

  void post(std::function<void()> task) override;
  // Due once the virtual clock has moved `delay` on (see advance).
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void exit(int code) override;
  void exit_with_error(int code, const std::string& message) override;

  // Test controls.
  void set_config_dir(std::filesystem::path p) { config_dir_ = std::move(p); }
  void set_compositing(bool on) { compositing_ = on; }
  void remove_window(std::string_view label);
  // Runs posted tasks on the calling thread (the test's "main loop"); answers how many ran.
  int run_pending();
  // Moves the virtual clock on; timers that fall due join the queue in the order they fall due.
  void advance(std::chrono::milliseconds by);
  // Simulates the user closing a window: refused while the window is guarded, else runs the hook and
  // closes unless it vetoes.
  bool request_close(std::string_view label);
  std::vector<std::string> log();
  std::vector<EmittedEvent> events();
  // While held, paced events stay untaken (a page that does not read); taking runs them in order.
  void hold_paced_events(bool hold);
  std::size_t untaken_paced_events();
  std::optional<int> exit_code() const { return exit_code_; }
  TraySpec* tray() { return tray_.get(); }

 private:
  void record(std::string entry);
  std::thread::id main_thread_;
  std::mutex m_;
  std::vector<std::string> log_;
  std::vector<EmittedEvent> events_;
  bool hold_paced_ = false;
  std::deque<std::function<void()>> untaken_;
  std::deque<std::function<void()>> queue_;
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> timers_;  // by due time, then posting order
  std::vector<std::unique_ptr<HeadlessWindow>> windows_;
  WindowEventHook hook_;
  std::optional<std::string> clipboard_;
  std::filesystem::path config_dir_ = std::filesystem::temp_directory_path();
  std::optional<int> exit_code_;
  std::unique_ptr<TraySpec> tray_;
  bool compositing_ = true;
};

}  // namespace lv::shell
