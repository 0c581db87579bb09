#pragma once
// The task runtime: worker threads for asynchronous commands and connection tasks,
// and a separate pool for blocking work (files, child processes, port scans).
#include <asio.hpp>
#include <thread>
#include <type_traits>
#include <vector>

namespace lv {

class Runtime {
 public:
  explicit Runtime(unsigned workers = 4, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return blocking_; }

  // Runs `f` on the blocking pool and resumes the caller on the runtime once it returns.
  // g++ 12 destroys a temporary made inside a co_await expression twice: pass a named function object,
  // which this takes by reference and copies into the task.
  template <class F>
  asio::awaitable<std::invoke_result_t<std::decay_t<F>>> run_blocking(F&& f) {
    co_return co_await asio::co_spawn(blocking_.get_executor(), call_in_coroutine<std::decay_t<F>>(std::forward<F>(f)),
                                      asio::use_awaitable);
  }

  void stop();

 private:
  // A coroutine function rather than a capturing coroutine lambda, whose captures g++ 12 mishandles.
  template <class F>
  static asio::awaitable<std::invoke_result_t<F>> call_in_coroutine(F f) {
    co_return f();
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// Awaits a timer on the current coroutine's executor.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d);

}  // namespace lv
