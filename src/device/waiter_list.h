#pragma once
// A FIFO of suspended asynchronous operations, each resumed later on its own executor with one value.
// Asio 1.22 has no type-erased completion handler, so this small one stands in for it.
#include <asio.hpp>
#include <deque>
#include <memory>
#include <utility>

namespace lv::device {

template <class T>
class PendingWaiter {
 public:
  virtual ~PendingWaiter() = default;
  // Resumes the waiting operation with `value` through a post to its executor (never inline).
  virtual void complete(T value) = 0;
};

template <class T, class Handler>
class PendingWaiterImpl final : public PendingWaiter<T> {
 public:
  explicit PendingWaiterImpl(Handler h)
      : handler_(std::move(h)), work_(asio::make_work_guard(asio::get_associated_executor(handler_))) {}
  void complete(T value) override {
    auto ex = work_.get_executor();
    asio::post(ex, [h = std::move(handler_), v = std::move(value)]() mutable { std::move(h)(std::move(v)); });
    work_.reset();
  }

 private:
  Handler handler_;
  asio::executor_work_guard<asio::associated_executor_t<Handler>> work_;
};

template <class T>
using WaiterPtr = std::unique_ptr<PendingWaiter<T>>;

template <class T, class Handler>
WaiterPtr<T> make_waiter(Handler&& h) {
  return std::make_unique<PendingWaiterImpl<T, std::decay_t<Handler>>>(std::forward<Handler>(h));
}

template <class T>
using WaiterList = std::deque<WaiterPtr<T>>;

}  // namespace lv::device
