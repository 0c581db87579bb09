/*
 * Carries a keypad's bytes over its characteristic and ties the link's lifetime to two streams.
 * Closing the notification stream is the one way reading ends, whether the keypad drops, `cancel`
 * is called or the link is destroyed. The destructor hands the target to a separate task, which
 * releases the keypad and then sets the end that the next connect waits for.
 */
#include "device/ble/gatt_link.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <cstring>

#include "device/connection_log.h"

namespace lv::device::ble {
namespace {

constexpr LinkEndings kGattEndings{"ble", kGattDisconnectedMessage, kGattWriteFailedMessage};

// The keypad dropping the link ends the notifications, which ends the reading.
asio::awaitable<void> watch_connection(ConnectionEvents events, Notifications notifications) {
  // Tests the optional, not the bool inside: a disconnect (false) enters the body, and only a
  // closed stream ends the loop.
  while (auto connected = co_await events->next()) {
    if (*connected) continue;
    notifications->close();
    co_return;
  }
}

// Owns `target` by value, as the link is gone by the time this runs. The end is set after the
// release, never before.
asio::awaitable<void> let_go(Runtime& runtime, GattTarget target, std::shared_ptr<LinkEnded> ended) {
  auto release = [&target] {
    release_blocking(target);
    target.central.reset();  // closes its bus connection here, off the runtime's threads
  };
  co_await runtime.run_blocking(release);
  ended->set();
}

}  // namespace

void release_blocking(GattTarget& target) {
  if (target.connected_here) target.central->disconnect(target.device);
}

GattLink::GattLink(Runtime& runtime, GattTarget target, Notifications notifications, std::shared_ptr<LinkEnded> ended)
    : runtime_(runtime),
      strand_(asio::make_strand(runtime.executor())),
      target_(std::move(target)),
      notifications_(std::move(notifications)),
      ended_(std::move(ended)) {
  // Gets copies of both stream pointers and not `this`, so the watcher may outlive the link.
  asio::co_spawn(strand_, watch_connection(target_.events, notifications_), asio::detached);
}

// NOLINTNEXTLINE(bugprone-exception-escape): the throws it finds in co_spawn sit in coroutines, which keep them
GattLink::~GattLink() {
  notifications_->close();
  // Closed before `target_` is moved from; this also wakes the watcher so that it finishes.
  target_.events->close();
  asio::co_spawn(runtime_.executor(), let_go(runtime_, std::move(target_), std::move(ended_)), asio::detached);
}

asio::awaitable<Result<std::size_t>> GattLink::read_some(std::span<std::uint8_t> buffer) {
  // A loop, because an empty notification must not be passed on: a count of 0 means the end. A
  // 20-byte value read into an 8-byte buffer comes out as 8, 8 and 4.
  while (pending_offset_ == pending_.size()) {
    auto value = co_await notifications_->next();
    if (!value) co_return Result<std::size_t>::success(0);
    pending_ = std::move(*value);
    pending_offset_ = 0;
  }
  const std::size_t n = std::min(buffer.size(), pending_.size() - pending_offset_);
  std::memcpy(buffer.data(), pending_.data() + pending_offset_, n);
  pending_offset_ += n;
  co_return Result<std::size_t>::success(n);
}

asio::awaitable<Result<void>> GattLink::write_all(std::span<const std::uint8_t> message) {
  // Copied into the coroutine's frame, where it stays while the blocking write uses it.
  const Bytes value(message.begin(), message.end());
  auto write = [this, &value] { return target_.central->write(target_.characteristic, value); };
  co_return co_await runtime_.run_blocking(write);
}

// Ends the reading but keeps the keypad connected until the destructor, which may close the
// streams again without effect.
void GattLink::cancel() {
  notifications_->close();
  target_.events->close();
}

const LinkEndings& GattLink::endings() const { return kGattEndings; }

}  // namespace lv::device::ble
