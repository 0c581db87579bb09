#pragma once
// The main loop: tasks run there in the order they were posted, timers, the hop a coroutine makes to
// run a step on the main thread, and the end of the program. Safe from any thread.
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace lv::shell {

class MainLoop {
 public:
  virtual ~MainLoop() = default;
  virtual void post(std::function<void()> task) = 0;  // FIFO on the main loop
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // Ends the main loop; the program then ends with `code`.
  virtual void exit(int code) = 0;
  // The same after writing `message` to the standard error stream: start-up failed.
  virtual void exit_with_error(int code, const std::string& message) = 0;
};

namespace detail {

template <class R>
struct Completion {
  using type = void(R);
};
template <>
struct Completion<void> {
  using type = void();
};

// Resumes the awaiting coroutine on its own executor once the main loop has run the step.
template <class R, class F>
struct MainStep {
  MainLoop& loop;
  F step;
  template <class Handler>
  void operator()(Handler handler) {
    auto state = std::make_shared<std::pair<F, Handler>>(std::move(step), std::move(handler));
    auto work = std::make_shared<asio::executor_work_guard<asio::associated_executor_t<Handler>>>(
        asio::get_associated_executor(state->second));
    loop.post([state, work] {
      auto resume = [state, work](auto... result) {
        asio::post(work->get_executor(),
                   [state, result...]() mutable { std::move(state->second)(std::move(result)...); });
      };
      if constexpr (std::is_void_v<R>) {
        state->first();
        resume();
      } else {
        resume(state->first());
      }
    });
  }
};

}  // namespace detail

// Runs `step` on the main thread and hands its result back to the awaiting coroutine, which goes on
// on its own executor; on the main thread itself the step runs at once.
template <class F>
auto on_main(MainLoop& loop, F step) -> asio::awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  if (loop.on_main_thread()) co_return step();
  auto hop = asio::async_initiate<const asio::use_awaitable_t<>, typename detail::Completion<R>::type>(
      detail::MainStep<R, F>{loop, std::move(step)}, asio::use_awaitable);
  co_return co_await std::move(hop);
}

}  // namespace lv::shell
