#pragma once
// An asynchronous mutex: tasks await the lock instead of blocking a thread; waiters get it in arrival order.
// The inner std::mutex only guards the lock's own bookkeeping for a few instructions.
#include <asio.hpp>
#include <mutex>

#include "device/waiter_list.h"

namespace lv::device {

class AsyncMutex {
 public:
  class Lock {
   public:
    Lock() = default;
    explicit Lock(AsyncMutex* m) : m_(m) {}
    Lock(Lock&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Lock& operator=(Lock&& o) noexcept {
      if (this != &o) {
        unlock();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Lock() { unlock(); }
    void unlock() {
      if (m_) std::exchange(m_, nullptr)->release();
    }
    bool owns_lock() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Completes with a held Lock; the lock is released when the Lock goes away.
  template <class Token = asio::use_awaitable_t<>>
  auto async_lock(Token&& token = {}) {
    return asio::async_initiate<Token, void(Lock)>(
        [this](auto handler) {
          auto waiter = make_waiter<Lock>(std::move(handler));
          {
            std::lock_guard g(m_);
            if (locked_) {
              waiters_.push_back(std::move(waiter));
              return;
            }
            locked_ = true;
          }
          waiter->complete(Lock(this));
        },
        token);
  }

  // A held Lock when the mutex is free now, else an empty one; never waits.
  Lock try_lock() {
    std::lock_guard g(m_);
    if (locked_) return Lock();
    locked_ = true;
    return Lock(this);
  }

  void release() {
    WaiterPtr<Lock> next;
    {
      std::lock_guard g(m_);
      if (waiters_.empty()) {
        locked_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next->complete(Lock(this));  // ownership passes straight to the next waiter
  }

 private:
  std::mutex m_;
  bool locked_ = false;
  WaiterList<Lock> waiters_;
};

}  // namespace lv::device
