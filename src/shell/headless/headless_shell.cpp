/*
 * Plays the part of a display by keeping windows, events, tasks and timers in memory. Posted work
 * only waits in a queue until run_pending() runs it; a timer first needs advance() to reach its
 * due time. The mutex m_ guards the log, the events, the queues and the clock, and each window
 * borrows it for its own log entries. Tasks, hooks and paced callbacks run with m_ released, so
 * they can call back into the shell.
 */
#include "shell/headless/headless_shell.h"

namespace lv::shell {
namespace {

Monitor headless_monitor() { return Monitor{"headless", {}, {1920, 1080}, {}, {1920, 1040}, 1}; }

}  // namespace

std::optional<Monitor> HeadlessWindow::current_monitor_impl() const { return headless_monitor(); }

void HeadlessShell::record(std::string entry) {
  std::lock_guard lock(m_);
  log_.push_back(std::move(entry));
}

Window* HeadlessShell::window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

Result<Window*> HeadlessShell::create_window(const WindowSpec& spec) {
  // Lookup and removal go by label, so labels must stay unique. A refused call leaves no log
  // entry.
  if (window(spec.label))
    return Result<Window*>::failure("a window with the label `" + spec.label + "` already exists");
  record("create_window " + spec.label);
  // The window borrows the log and the mutex by reference and must not outlive the shell. The
  // pointer handed out stays valid as windows_ grows, until remove_window() drops that window.
  windows_.push_back(std::make_unique<HeadlessWindow>(spec, *this, log_, m_));
  return Result<Window*>::success(windows_.back().get());
}

std::vector<Window*> HeadlessShell::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

std::vector<Monitor> HeadlessShell::monitors() { return {headless_monitor()}; }

Result<void> HeadlessShell::build_tray(TraySpec spec) {
  // Logged before the spec is moved from.
  record("build_tray " + spec.id);
  tray_ = std::make_unique<TraySpec>(std::move(spec));
  return Result<void>::success();
}

void HeadlessShell::emit(const std::string& event, const json& payload) {
  std::lock_guard lock(m_);
  events_.push_back({"", event, payload});
}

void HeadlessShell::emit_to(const std::string& label, const std::string& event, const json& payload) {
  std::lock_guard lock(m_);
  events_.push_back({label, event, payload});
}

void HeadlessShell::emit_paced(const std::string& event, std::string payload_json, std::function<void()> taken) {
  {
    std::lock_guard lock(m_);
    // The event counts as emitted even while held; holding delays only the `taken` call. Malformed
    // JSON throws here, before anything is stored.
    events_.push_back({"", event, json::parse(payload_json)});
    if (hold_paced_) {
      untaken_.push_back(std::move(taken));
      return;
    }
  }
  taken();
}

void HeadlessShell::hold_paced_events(bool hold) {
  std::deque<std::function<void()>> release;
  {
    std::lock_guard lock(m_);
    hold_paced_ = hold;
    // Swapped out under the lock and called after it, since a callback may emit the next paced
    // event, which locks m_ again.
    if (!hold) release.swap(untaken_);
  }
  for (auto& taken : release) taken();
}

std::size_t HeadlessShell::untaken_paced_events() {
  std::lock_guard lock(m_);
  return untaken_.size();
}

void HeadlessShell::post(std::function<void()> task) {
  std::lock_guard lock(m_);
  queue_.push_back(std::move(task));
}

void HeadlessShell::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(m_);
  timers_.emplace(now_ + delay, std::move(task));
}

void HeadlessShell::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(m_);
  now_ += by;
  // A timer due exactly now fires too. With timers at 10 and 30 ms, advancing from 0 by 20 queues
  // the first, and another 10 queues the second.
  while (!timers_.empty() && timers_.begin()->first <= now_) {
    queue_.push_back(std::move(timers_.begin()->second));
    timers_.erase(timers_.begin());
  }
}

// Goes on until the queue is empty, so tasks posted by running tasks also run and count: one task
// that posts another gives 2. A task that keeps reposting itself would never let it return.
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
  // Only remembered for the test; the process keeps running, and a later exit overwrites the code.
  exit_code_ = code;
}

void HeadlessShell::exit_with_error(int code, const std::string& message) {
  record("exit " + std::to_string(code) + ": " + message);
  exit_code_ = code;
}

void HeadlessShell::remove_window(std::string_view label) {
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
}

bool HeadlessShell::request_close(std::string_view label) {
  Window* w = window(label);
  if (!w) return false;
  if (w->close_guarded()) return false;
  bool prevent = false;
  if (hook_) hook_(*w, WindowEventKind::CloseRequested, prevent);
  if (prevent) return false;
  // The hook needs a flag to write to, but the close is already decided and this one is not read.
  bool ignored = false;
  if (hook_) hook_(*w, WindowEventKind::Destroyed, ignored);
  // Removed after the Destroyed hook, which still gets a live window.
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
