#pragma once
// A connected keypad's studio characteristic as a device link: notifications are the bytes read,
// each message is one write with response, and the keypad dropping the link ends the reading.
#include <memory>
#include <vector>

#include "core/runtime.h"
#include "device/ble/central.h"
#include "device/ble/link_end.h"
#include "device/link.h"

namespace lv::device::ble {

// The keypad a connect reached, down to its characteristic.
struct GattTarget {
  std::shared_ptr<Central> central;
  Peripheral device;
  Attribute characteristic;
  ConnectionEvents events;
  bool connected_here = false;  // this connect brought the link up, so its end takes it down
};

// Takes down a link that its connect brought up; blocks until BlueZ answers.
void release_blocking(GattTarget& target);

class GattLink final : public Link {
 public:
  // `notifications` may never deliver (turning them on failed): writes still go through.
  GattLink(Runtime& runtime, GattTarget target, Notifications notifications, std::shared_ptr<LinkEnded> ended);
  // Lets the keypad go on the blocking pool, then marks the link ended.
  ~GattLink() override;  // NOLINT(bugprone-exception-escape): see the definition

  asio::any_io_executor executor() override { return strand_; }
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buffer) override;
  asio::awaitable<Result<void>> write_all(std::span<const std::uint8_t> message) override;
  void cancel() override;
  const LinkEndings& endings() const override;

 private:
  Runtime& runtime_;
  asio::strand<asio::any_io_executor> strand_;
  GattTarget target_;
  Notifications notifications_;
  std::shared_ptr<LinkEnded> ended_;
  Bytes pending_;  // the rest of a notification larger than the reader's buffer
  std::size_t pending_offset_ = 0;
};

}  // namespace lv::device::ble
