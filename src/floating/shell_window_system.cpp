/*
 * Turns requests that name a window by label into calls on the shell's window objects, carried to
 * the main thread first. Per-window requests pass a small lambda to operate, for actions, or to
 * query, for values; those two find the window and word the failure text. They and the methods
 * without such a lambda hand their step to on_main, which blocks the caller until the step has
 * run. No window pointer outlives its step, so a label is looked up afresh on every call. Only
 * emit bypasses this route and calls the event object directly.
 */
#include "floating/shell_window_system.h"

#include <fmt/format.h>

#include <future>
#include <memory>

namespace lv::floating {
namespace {

std::string missing(std::string_view label) { return fmt::format("window `{}` not found", label); }

// Uses the monitor's work rectangle rather than its full bounds, so positions computed from it
// stay off panels and docks.
DisplayArea work_area(const shell::Monitor& m) {
  return {{m.work_position.x, m.work_position.y, m.work_size.width, m.work_size.height}, m.scale_factor};
}

}  // namespace

// The floating commands are plain functions on a worker; it waits here while the main loop runs the step.
template <class F>
auto ShellWindowSystem::on_main(F step) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  // A caller already on the main thread must run the step directly: posting it and then waiting
  // would block the very loop that has to run it.
  if (loop_.on_main_thread()) return step();
  // Shared ownership keeps the promise alive while set_value finishes, even if the waiting thread
  // has already woken and left this function. It also makes the lambda copyable, which a captured
  // std::promise would not allow.
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  // The step is captured by reference, which holds because this frame stays blocked in get() until
  // the step is done. The callers' own [&] lambdas rely on the same wait.
  loop_.post([promise, &step] {
    // A promise<void> takes no value, so a step without a result needs its own branch.
    if constexpr (std::is_void_v<R>) {
      step();
      promise->set_value();
    } else {
      promise->set_value(step());
    }
  });
  return future.get();
}

// The text in `what` completes the sentence "window `x` could not ...", so callers pass a verb
// phrase such as "take the focus".
Result<void> ShellWindowSystem::operate(std::string_view label, std::string_view what,
                                        const std::function<bool(shell::Window&)>& op) {
  return on_main([&]() -> Result<void> {
    // The lookup happens inside the step, so finding the window and using it are one uninterrupted
    // piece of main-thread work.
    shell::Window* w = windows_.window(label);
    if (!w) return Result<void>::failure(missing(label));
    if (!op(*w)) return Result<void>::failure(fmt::format("window `{}` could not {}", label, what));
    return Result<void>::success();
  });
}

// Same path as operate, but the lambda returns an optional and `what` is a noun, as in "could not
// tell its position".
template <class T>
Result<T> ShellWindowSystem::query(std::string_view label, std::string_view what,
                                   const std::function<std::optional<T>(shell::Window&)>& read) {
  return on_main([&]() -> Result<T> {
    shell::Window* w = windows_.window(label);
    if (!w) return Result<T>::failure(missing(label));
    auto value = read(*w);
    // This tests whether a value is present, not the value itself: a hidden window gives an
    // optional holding false, which is still a success.
    if (!value) return Result<T>::failure(fmt::format("window `{}` could not tell its {}", label, what));
    return Result<T>::success(*value);
  });
}

bool ShellWindowSystem::exists(std::string_view label) {
  return on_main([&] { return windows_.window(label) != nullptr; });
}

// The fixed settings here give the look promised for FloatingWindowSpec; only label, page, title,
// size, stacking, focus and visibility come from the caller. The specification is filled on the
// calling thread, and just the creation goes to the main thread.
Result<void> ShellWindowSystem::create(const FloatingWindowSpec& spec) {
  shell::WindowSpec s;
  s.label = spec.label;
  s.url = spec.url;
  s.title = spec.title;
  s.size = {spec.width, spec.height};
  s.decorations = false;
  s.transparent = true;
  s.always_on_top = spec.always_on_top;
  s.focusable = spec.focusable;
  s.skip_taskbar = true;
  s.resizable = false;
  s.visible = spec.visible;
  s.shadow = false;
  return on_main([&]() -> Result<void> {
    auto made = windows_.create_window(s);
    if (!made.ok()) return Result<void>::failure(made.error());
    return Result<void>::success();
  });
}

Result<void> ShellWindowSystem::show(std::string_view label) {
  return operate(label, "show", [](shell::Window& w) { return w.show(); });
}
Result<void> ShellWindowSystem::hide(std::string_view label) {
  return operate(label, "hide", [](shell::Window& w) { return w.hide(); });
}
Result<void> ShellWindowSystem::focus(std::string_view label) {
  return operate(label, "take the focus", [](shell::Window& w) { return w.set_focus(); });
}
Result<void> ShellWindowSystem::request_close(std::string_view label) {
  return operate(label, "be asked to close", [](shell::Window& w) { return w.close(); });
}
Result<void> ShellWindowSystem::set_always_on_top(std::string_view label, bool on) {
  return operate(label, "change always-on-top", [on](shell::Window& w) { return w.set_always_on_top(on); });
}
Result<void> ShellWindowSystem::set_click_through(std::string_view label, bool on) {
  return operate(label, "change its input shape", [on](shell::Window& w) { return w.set_ignore_cursor_events(on); });
}
Result<void> ShellWindowSystem::set_focusable(std::string_view label, bool on) {
  return operate(label, "change whether it takes focus", [on](shell::Window& w) { return w.set_focusable(on); });
}
// The unit tag decides how the shell reads the numbers: at a scale factor of 2, logical 100 lands
// where physical 200 does.
Result<void> ShellWindowSystem::move_physical(std::string_view label, PhysicalPoint p) {
  return operate(label, "move", [p](shell::Window& w) {
    return w.set_position({static_cast<double>(p.x), static_cast<double>(p.y)}, shell::Units::Physical);
  });
}
Result<void> ShellWindowSystem::move_logical(std::string_view label, Point p) {
  return operate(label, "move", [p](shell::Window& w) { return w.set_position({p.x, p.y}, shell::Units::Logical); });
}
Result<void> ShellWindowSystem::resize_physical(std::string_view label, PhysicalSize s) {
  return operate(label, "resize", [s](shell::Window& w) {
    return w.set_size({static_cast<double>(s.width), static_cast<double>(s.height)}, shell::Units::Physical);
  });
}
Result<void> ShellWindowSystem::resize_logical(std::string_view label, double width, double height) {
  return operate(label, "resize", [=](shell::Window& w) { return w.set_size({width, height}, shell::Units::Logical); });
}

Result<bool> ShellWindowSystem::is_visible(std::string_view label) {
  return query<bool>(label, "visibility", [](shell::Window& w) { return w.is_visible(); });
}
Result<Point> ShellWindowSystem::outer_position(std::string_view label) {
  return query<Point>(label, "position", [](shell::Window& w) -> std::optional<Point> {
    auto p = w.outer_position();
    if (!p) return std::nullopt;
    return Point{p->x, p->y};
  });
}
Result<Extent> ShellWindowSystem::inner_size(std::string_view label) {
  return query<Extent>(label, "size", [](shell::Window& w) -> std::optional<Extent> {
    auto s = w.inner_size();
    if (!s) return std::nullopt;
    return Extent{s->width, s->height};
  });
}
Result<double> ShellWindowSystem::scale_factor(std::string_view label) {
  return query<double>(label, "scale factor", [](shell::Window& w) { return w.scale_factor(); });
}

// No window is involved, so this skips query and words its own failure.
Result<Point> ShellWindowSystem::cursor_position() {
  return on_main([&]() -> Result<Point> {
    auto p = windows_.cursor_position();
    if (!p) return Result<Point>::failure("the cursor position is not available");
    return Result<Point>::success({p->x, p->y});
  });
}

// The label serves only as an existence check; the list covers the monitors the shell reports, not
// just the one the window is on.
Result<std::vector<DisplayArea>> ShellWindowSystem::displays(std::string_view label) {
  return on_main([&]() -> Result<std::vector<DisplayArea>> {
    if (!windows_.window(label)) return Result<std::vector<DisplayArea>>::failure(missing(label));
    std::vector<DisplayArea> out;
    for (const auto& m : windows_.monitors()) out.push_back(work_area(m));
    return Result<std::vector<DisplayArea>>::success(out);
  });
}

Result<std::optional<DisplayArea>> ShellWindowSystem::primary_display() {
  return on_main([&]() -> Result<std::optional<DisplayArea>> {
    auto m = windows_.primary_monitor();
    using R = Result<std::optional<DisplayArea>>;
    // Having no primary monitor is a valid answer, so it comes back as a success holding nothing
    // rather than as an error.
    if (!m) return R::success(std::nullopt);
    return R::success(work_area(*m));
  });
}

bool ShellWindowSystem::compositing() {
  return on_main([&] { return windows_.compositing(); });
}

// Runs on the calling thread without on_main, and the returned success says only that the call was
// made.
Result<void> ShellWindowSystem::emit(const std::string& event, const json& payload) {
  events_.emit(event, payload);
  return Result<void>::success();
}

}  // namespace lv::floating
