#pragma once
// The end of the last Bluetooth LE link: a new connect waits until the old link has let its keypad
// go, so that the old link's release never drops the new link to the same keypad.
#include <asio.hpp>
#include <memory>
#include <mutex>

#include "device/waiter_list.h"

namespace lv::device::ble {

// Set once a link has let its keypad go; any number of connects may wait for it.
class LinkEnded {
 public:
  void set() {
    WaiterList<bool> waiting;
    {
      std::lock_guard g(m_);
      done_ = true;
      waiting.swap(waiters_);
    }
    for (auto& w : waiting) w->complete(true);
  }

  template <class Token = asio::use_awaitable_t<>>
  auto wait(Token&& token = {}) {
    return asio::async_initiate<Token, void(bool)>(
        [this](auto handler) {
          auto waiter = make_waiter<bool>(std::move(handler));
          {
            std::lock_guard g(m_);
            if (!done_) {
              waiters_.push_back(std::move(waiter));
              return;
            }
          }
          waiter->complete(true);
        },
        token);
  }

 private:
  std::mutex m_;
  bool done_ = false;
  WaiterList<bool> waiters_;
};

class LastLinkEnd {
 public:
  // A new link begins: its end is the one the next connect waits for.
  std::shared_ptr<LinkEnded> begin() {
    auto ended = std::make_shared<LinkEnded>();
    std::lock_guard g(m_);
    last_ = ended;
    return ended;
  }

  asio::awaitable<void> wait() {
    std::shared_ptr<LinkEnded> last;
    {
      std::lock_guard g(m_);
      last = last_;
    }
    if (last) co_await last->wait();
  }

 private:
  std::mutex m_;
  std::shared_ptr<LinkEnded> last_;
};

}  // namespace lv::device::ble
