#pragma once
// Runs a window operation on the main thread and hands its result back to a worker.
#include <future>
#include <memory>
#include <type_traits>

#include "shell/shell.h"

namespace lv::shell {

template <class F>
auto on_main(Shell& shell, F f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (shell.on_main_thread()) return f();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  shell.post([promise, f = std::move(f)]() mutable {
    if constexpr (std::is_void_v<R>) {
      f();
      promise->set_value();
    } else {
      promise->set_value(f());
    }
  });
  return future.get();
}

}  // namespace lv::shell
