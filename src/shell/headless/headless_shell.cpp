#include "shell/headless/headless_shell.h"

namespace lv::shell {

void HeadlessShell::record(std::string entry) {
  std::lock_guard lock(m_);
  log_.push_back(std::move(entry));
}

Window* HeadlessShell::window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

Window* HeadlessShell::create_window(const WindowSpec& spec, std::string& error) {
  if (window(spec.label)) {
    error = "a window with the label `" + spec.label + "` already exists";
    return nullptr;
  }
  record("create_window " + spec.label);
  windows_.push_back(std::make_unique<HeadlessWindow>(spec, log_, m_));
  return windows_.back().get();
}

std::vector<Window*> HeadlessShell::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

bool HeadlessShell::build_tray(TraySpec spec, std::string&) {
  record("build_tray " + spec.id);
  tray_ = std::make_unique<TraySpec>(std::move(spec));
  return true;
}

void HeadlessShell::emit(const std::string& event, const json& payload) {
  std::lock_guard lock(m_);
  events_.push_back({"", event, payload});
}

void HeadlessShell::emit_to(const std::string& label, const std::string& event, const json& payload) {
  std::lock_guard lock(m_);
  events_.push_back({label, event, payload});
}

void HeadlessShell::post(std::function<void()> task) {
  std::lock_guard lock(m_);
  queue_.push_back(std::move(task));
}

int HeadlessShell::run_pending() {
  int n = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return n;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++n;
  }
}

void HeadlessShell::exit(int code) {
  record("exit " + std::to_string(code));
  exit_code_ = code;
}

void HeadlessShell::remove_window(std::string_view label) {
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

bool HeadlessShell::request_close(std::string_view label) {
  Window* w = window(label);
  if (!w) return false;
  bool prevent = false;
  if (hook_) hook_(*w, WindowEventKind::CloseRequested, prevent);
  if (prevent) return false;
  bool ignored = false;
  if (hook_) hook_(*w, WindowEventKind::Destroyed, ignored);
  remove_window(label);
  return true;
}

std::vector<std::string> HeadlessShell::log() {
  std::lock_guard lock(m_);
  return log_;
}

std::vector<EmittedEvent> HeadlessShell::events() {
  std::lock_guard lock(m_);
  return events_;
}

}  // namespace lv::shell
