#pragma once
// Callbacks from GTK, GLib and WebKit: an exception that unwinds through their C frames ends the
// process, so every callback body runs inside `guarded`, which prints the fault as one line and
// answers `fallback` instead.
#include <exception>
#include <iostream>
#include <type_traits>
#include <utility>

namespace lv::shell {

template <class F, class R = std::invoke_result_t<F>>
requires(!std::is_void_v<R>) R guarded(const char* where, F&& body, R fallback = R{})
noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    std::cerr << where << ": " << e.what() << "\n";
  } catch (...) {
    std::cerr << where << ": unknown fault\n";
  }
  return fallback;
}

template <class F>
requires std::is_void_v<std::invoke_result_t<F>>
void guarded(const char* where, F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (const std::exception& e) {
    std::cerr << where << ": " << e.what() << "\n";
  } catch (...) {
    std::cerr << where << ": unknown fault\n";
  }
}

}  // namespace lv::shell
