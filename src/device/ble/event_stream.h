#pragma once
// Values pushed from any thread (the D-Bus thread) and awaited by one task in arrival order.
// Closing ends the stream at once: what was still queued is dropped and the waiting task gets nothing.
// A stream with a capacity keeps waiting values up to that total weight (one per value unless a
// weight is given) and drops those pushed beyond.
#include <asio.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#include "device/waiter_list.h"

namespace lv::device::ble {

template <class T>
class EventStream {
 public:
  using Weight = std::function<std::size_t(const T&)>;

  explicit EventStream(
      std::size_t capacity = std::numeric_limits<std::size_t>::max(),
      Weight weight = [](const T&) -> std::size_t { return 1; })
      : capacity_(capacity), weight_(std::move(weight)) {}

  void push(T value) {
    WaiterPtr<std::optional<T>> waiter;
    {
      std::lock_guard g(m_);
      if (closed_) return;
      if (!waiter_) {
        const std::size_t w = weight_(value);
        if (w <= capacity_ - waiting_) {
          waiting_ += w;
          items_.push_back(std::move(value));
        }
        return;
      }
      waiter = std::exchange(waiter_, nullptr);
    }
    waiter->complete(std::move(value));
  }

  void close() {
    WaiterPtr<std::optional<T>> waiter;
    {
      std::lock_guard g(m_);
      closed_ = true;
      items_.clear();
      waiting_ = 0;
      waiter = std::exchange(waiter_, nullptr);
    }
    if (waiter) waiter->complete(std::nullopt);
  }

  // Completes with the next value, or with nothing once the stream is closed.
  template <class Token = asio::use_awaitable_t<>>
  auto next(Token&& token = {}) {
    return asio::async_initiate<Token, void(std::optional<T>)>(
        [this](auto handler) {
          auto waiter = make_waiter<std::optional<T>>(std::move(handler));
          std::optional<T> item;
          {
            std::lock_guard g(m_);
            if (!items_.empty()) {
              item = std::move(items_.front());
              items_.pop_front();
              waiting_ -= weight_(*item);
            } else if (!closed_) {
              waiter_ = std::move(waiter);
              return;
            }
          }
          waiter->complete(std::move(item));
        },
        token);
  }

 private:
  const std::size_t capacity_;
  const Weight weight_;
  std::mutex m_;
  std::deque<T> items_;
  std::size_t waiting_ = 0;  // the total weight of `items_`
  bool closed_ = false;
  WaiterPtr<std::optional<T>> waiter_;
};

}  // namespace lv::device::ble
