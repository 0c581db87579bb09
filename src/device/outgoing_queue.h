#pragma once
// One connection's outgoing byte messages: many senders, one consumer (the writer task).
// A send always enqueues its message; once 5 or more were waiting it completes only when the consumer
// takes one (waiting senders are released one per message taken, oldest first).
// When the consumer goes away, every send still waiting, and every later send, is refused.
#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "device/waiter_list.h"

namespace lv::device {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kOutgoingQueueRoom = 5;

class OutgoingQueueState {
 public:
  enum class SendResult { Queued, Refused };

  template <class Token = asio::use_awaitable_t<>>
  auto async_send(Bytes message, Token&& token = {}) {
    return asio::async_initiate<Token, void(SendResult)>(
        [this](auto handler, Bytes item) {
          auto waiter = make_waiter<SendResult>(std::move(handler));
          WaiterPtr<std::optional<Bytes>> consumer;
          SendResult immediate = SendResult::Queued;
          {
            std::lock_guard g(m_);
            if (!consumer_alive_) {
              immediate = SendResult::Refused;
            } else {
              const bool full = items_.size() >= kOutgoingQueueRoom;
              items_.push_back(std::move(item));
              consumer = std::exchange(consumer_waiter_, nullptr);  // parked only while the queue was empty
              if (full) blocked_senders_.push_back(std::exchange(waiter, nullptr));
            }
          }
          if (consumer) deliver_to(std::move(consumer));
          if (waiter) waiter->complete(immediate);
        },
        token, std::move(message));
  }

  // A send that is complete at once: Queued when the queue had room (the message is taken), Refused when
  // the consumer is gone; nothing, and the message untouched, when the send would have to wait.
  std::optional<SendResult> try_send(Bytes& message) {
    WaiterPtr<std::optional<Bytes>> consumer;
    {
      std::lock_guard g(m_);
      if (!consumer_alive_) return SendResult::Refused;
      if (items_.size() >= kOutgoingQueueRoom) return std::nullopt;
      items_.push_back(std::move(message));
      consumer = std::exchange(consumer_waiter_, nullptr);
    }
    if (consumer) deliver_to(std::move(consumer));
    return SendResult::Queued;
  }

  // Completes with the next message, or with nothing once every sender is gone and the queue is empty.
  template <class Token = asio::use_awaitable_t<>>
  auto async_receive(Token&& token = {}) {
    return asio::async_initiate<Token, void(std::optional<Bytes>)>(
        [this](auto handler) {
          auto waiter = make_waiter<std::optional<Bytes>>(std::move(handler));
          std::optional<Bytes> item;
          WaiterPtr<SendResult> released;
          {
            std::lock_guard g(m_);
            if (items_.empty() && senders_ > 0) {
              consumer_waiter_ = std::move(waiter);
              return;
            }
            item = pop_locked(released);
          }
          if (released) released->complete(SendResult::Queued);
          waiter->complete(std::move(item));
        },
        token);
  }

  bool consumer_alive() {
    std::lock_guard g(m_);
    return consumer_alive_;
  }
  std::size_t queued() {
    std::lock_guard g(m_);
    return items_.size();
  }

  void add_sender() {
    std::lock_guard g(m_);
    ++senders_;
  }
  void drop_sender() {
    WaiterPtr<std::optional<Bytes>> consumer;
    std::function<void()> gone;
    {
      std::lock_guard g(m_);
      if (--senders_ == 0) {
        if (items_.empty()) consumer = std::exchange(consumer_waiter_, nullptr);
        gone = std::move(on_senders_gone_);
      }
    }
    if (consumer) consumer->complete(std::nullopt);
    if (gone) gone();
  }
  // Runs once when the last sender goes (at once when it is already gone): the consumer may then stop
  // waiting on a peer that does not take its bytes.
  void on_senders_gone(std::function<void()> f) {
    {
      std::lock_guard g(m_);
      if (senders_ > 0) {
        on_senders_gone_ = std::move(f);
        return;
      }
    }
    f();
  }
  // The consumer is gone: refuse the waiting senders and drop what was left.
  void close_consumer() {
    WaiterList<SendResult> refused;
    {
      std::lock_guard g(m_);
      consumer_alive_ = false;
      items_.clear();
      refused.swap(blocked_senders_);
    }
    for (auto& w : refused) w->complete(SendResult::Refused);
  }

 private:
  std::optional<Bytes> pop_locked(WaiterPtr<SendResult>& released) {
    if (items_.empty()) return std::nullopt;
    Bytes item = std::move(items_.front());
    items_.pop_front();
    if (!blocked_senders_.empty()) {
      released = std::move(blocked_senders_.front());
      blocked_senders_.pop_front();
    }
    return item;
  }
  void deliver_to(WaiterPtr<std::optional<Bytes>> consumer) {
    std::optional<Bytes> item;
    WaiterPtr<SendResult> released;
    {
      std::lock_guard g(m_);
      item = pop_locked(released);
    }
    if (released) released->complete(SendResult::Queued);
    consumer->complete(std::move(item));
  }

  std::mutex m_;
  std::deque<Bytes> items_;
  std::size_t senders_ = 0;
  bool consumer_alive_ = true;
  WaiterPtr<std::optional<Bytes>> consumer_waiter_;
  WaiterList<SendResult> blocked_senders_;
  std::function<void()> on_senders_gone_;
};

// The producing end; copies are further handles of the same sender. The queue ends for the consumer
// once the last handle is gone.
class OutgoingSender {
 public:
  OutgoingSender() = default;
  explicit OutgoingSender(std::shared_ptr<OutgoingQueueState> q) : q_(std::move(q)) {
    if (q_) q_->add_sender();
  }
  OutgoingSender(const OutgoingSender& o) : OutgoingSender(o.q_) {}
  OutgoingSender(OutgoingSender&& o) noexcept : q_(std::move(o.q_)) {}
  OutgoingSender& operator=(OutgoingSender o) noexcept {
    std::swap(q_, o.q_);
    return *this;
  }
  ~OutgoingSender() { reset(); }
  void reset() {
    if (auto q = std::move(q_)) q->drop_sender();
  }
  explicit operator bool() const { return q_ != nullptr; }
  OutgoingQueueState* operator->() const { return q_.get(); }

 private:
  std::shared_ptr<OutgoingQueueState> q_;
};

// The consuming end, held by the connection's writer task; dropping it refuses later sends.
class OutgoingReceiver {
 public:
  explicit OutgoingReceiver(std::shared_ptr<OutgoingQueueState> q) : q_(std::move(q)) {}
  OutgoingReceiver(OutgoingReceiver&&) noexcept = default;
  OutgoingReceiver(const OutgoingReceiver&) = delete;
  ~OutgoingReceiver() {
    if (q_) q_->close_consumer();
  }
  auto receive() { return q_->async_receive(asio::use_awaitable); }
  void on_senders_gone(std::function<void()> f) { q_->on_senders_gone(std::move(f)); }

 private:
  std::shared_ptr<OutgoingQueueState> q_;
};

struct OutgoingQueue {
  OutgoingSender sender;
  OutgoingReceiver receiver;
};

inline OutgoingQueue make_outgoing_queue() {
  auto state = std::make_shared<OutgoingQueueState>();
  return {OutgoingSender(state), OutgoingReceiver(state)};
}

}  // namespace lv::device
