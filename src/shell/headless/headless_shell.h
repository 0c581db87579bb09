#pragma once
// A shell without a display: windows are plain records and every operation and event is logged,
// so command bodies can be tested without GTK.
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "shell/shell.h"

namespace lv::shell {

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(const WindowSpec& spec, std::vector<std::string>& log, std::mutex& m) : spec_(spec), log_(log), m_(m) {
    visible_ = spec.visible;
    position_ = spec.position.value_or(Position{});
    size_ = spec.size;
  }
  const std::string& label() const override { return spec_.label; }
  bool show() override { return record("show", visible_ = true); }
  bool hide() override { return record("hide", (visible_ = false, true)); }
  bool unminimize() override { return record("unminimize", true); }
  bool set_focus() override { return record("set_focus", true); }
  bool set_always_on_top(bool on) override { return record(on ? "set_always_on_top(true)" : "set_always_on_top(false)", (on_top_ = on, true)); }
  bool set_focusable(bool on) override { return record(on ? "set_focusable(true)" : "set_focusable(false)", true); }
  bool set_ignore_cursor_events(bool i) override { return record(i ? "set_ignore_cursor_events(true)" : "set_ignore_cursor_events(false)", true); }
  bool set_position(Position p, Units) override { return record("set_position", (position_ = p, true)); }
  bool set_size(Size s, Units) override { return record("set_size", (size_ = s, true)); }
  bool close() override { return record("close", closed_ = true); }

  std::optional<bool> is_visible() const override { return fail_queries_ ? std::nullopt : std::optional<bool>(visible_); }
  std::optional<bool> is_focused() const override { return true; }
  std::optional<bool> is_always_on_top() const override { return on_top_; }
  std::optional<Position> outer_position() const override { return position_; }
  std::optional<Size> inner_size() const override { return size_; }
  std::optional<Size> outer_size() const override { return size_; }
  std::optional<double> scale_factor() const override { return 1.0; }
  std::optional<std::string> title() const override { return spec_.title; }
  std::optional<Monitor> current_monitor() const override { return Monitor{"headless", {}, {1920, 1080}, {}, {1920, 1040}, 1}; }

  const WindowSpec& spec() const { return spec_; }
  bool closed() const { return closed_; }
  void set_fail_queries(bool f) { fail_queries_ = f; }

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
  Window* create_window(const WindowSpec& spec, std::string& error) override;
  std::vector<Window*> windows() override;
  std::vector<Monitor> monitors() override { return {Monitor{"headless", {}, {1920, 1080}, {}, {1920, 1040}, 1}}; }
  std::optional<Monitor> primary_monitor() override { return monitors().front(); }
  std::optional<Position> cursor_position() override { return Position{100, 100}; }
  bool compositing() override { return compositing_; }
  std::optional<std::string> clipboard_text() override { return clipboard_; }
  bool set_clipboard_text(const std::string& text) override { return (clipboard_ = text, true); }
  bool build_tray(TraySpec spec, std::string&) override;
  void open_external(const std::string& url) override { record("open_external " + url); }
  void set_window_event_hook(WindowEventHook hook) override { hook_ = std::move(hook); }

  void emit(const std::string& event, const json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const json& payload) override;
  void post(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void exit(int code) override;
  std::filesystem::path config_dir() const override { return config_dir_; }

  // Test controls.
  void set_config_dir(std::filesystem::path p) { config_dir_ = std::move(p); }
  void set_compositing(bool on) { compositing_ = on; }
  void remove_window(std::string_view label);
  // Runs posted tasks on the calling thread (the test's "main loop"); answers how many ran.
  int run_pending();
  // Simulates the user closing a window: runs the hook and closes unless it vetoes.
  bool request_close(std::string_view label);
  std::vector<std::string> log();
  std::vector<EmittedEvent> events();
  std::optional<int> exit_code() const { return exit_code_; }
  TraySpec* tray() { return tray_.get(); }

 private:
  void record(std::string entry);
  std::thread::id main_thread_;
  std::mutex m_;
  std::vector<std::string> log_;
  std::vector<EmittedEvent> events_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::unique_ptr<HeadlessWindow>> windows_;
  WindowEventHook hook_;
  std::optional<std::string> clipboard_;
  std::filesystem::path config_dir_ = std::filesystem::temp_directory_path();
  std::optional<int> exit_code_;
  std::unique_ptr<TraySpec> tray_;
  bool compositing_ = true;
};

}  // namespace lv::shell
