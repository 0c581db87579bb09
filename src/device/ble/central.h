#pragma once
// The Bluetooth LE central the keypad link asks for adapter state, discovery, connections, GATT
// attributes, notifications and writes. Every call blocks until the Bluetooth service answers: call
// it from the blocking pool, never from the UI thread. Notifications and connection events arrive
// on streams fed by the central's own thread.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "device/ble/event_stream.h"

namespace lv::device::ble {

using Bytes = std::vector<std::uint8_t>;

// The keypad firmware's studio service and its one characteristic.
inline constexpr std::string_view kRpcServiceUuid = "00000000-0196-6107-c967-c5cfb1c2482a";
inline constexpr std::string_view kRpcCharacteristicUuid = "00000001-0196-6107-c967-c5cfb1c2482a";

struct Peripheral {
  std::string handle;                  // the central's own name for it (a D-Bus object path)
  std::optional<std::string> address;  // "AA:BB:CC:DD:EE:FF"
  bool connected = false;              // connected to the system already
};

// What a debug line shows of a peripheral.
std::string debug_text(const Peripheral& p);

struct Attribute {
  std::string handle;
  std::string uuid;
};

struct AdapterWait {
  enum class Outcome { Powered, TimedOut, Unavailable, Gone };
  Outcome outcome = Outcome::Unavailable;
  std::string error;  // why, for every outcome but Powered
};

using Notifications = std::shared_ptr<EventStream<Bytes>>;
// The memory that notifications the reader has not taken yet may hold. A keypad cannot be held back as a
// serial port holds back its bytes, so what it sends beyond this while the pages are behind is dropped.
// Counted in bytes, not notifications: at a small MTU a whole keymap answer is thousands of them.
inline constexpr std::size_t kMaxQueuedNotificationBytes = std::size_t{1} << 20;
// What one waiting notification holds: its place in the queue and its own allocation as the allocator
// hands it out (a header, rounded up to 16 bytes, 32 at least), so that empty or one-byte values count too.
inline std::size_t queued_notification_cost(const Bytes& b) {
  constexpr std::size_t kHeader = sizeof(std::size_t), kAlign = 16, kLeastChunk = 32;
  const std::size_t chunk =
      b.capacity() == 0 ? 0 : std::max(kLeastChunk, (b.capacity() + kHeader + kAlign - 1) / kAlign * kAlign);
  return sizeof(Bytes) + chunk;
}
inline Notifications new_notification_stream() {
  return std::make_shared<EventStream<Bytes>>(kMaxQueuedNotificationBytes, queued_notification_cost);
}
using ConnectionEvents = std::shared_ptr<EventStream<bool>>;  // true: connected, false: disconnected

class Central {
 public:
  virtual ~Central() = default;

  // Waits until the default adapter is powered on. Unavailable: no service or no adapter;
  // Gone: the adapter went away while waiting.
  virtual AdapterWait wait_until_powered(std::chrono::milliseconds limit) = 0;

  // Starts a scan for peripherals offering `service_uuid`; the error is in debug form.
  virtual Result<void> start_discovery(std::string_view service_uuid) = 0;
  // Peripherals offering `service_uuid` that are connected to the system already.
  virtual std::vector<Peripheral> connected_peripherals(std::string_view service_uuid) = 0;
  // The next peripheral the scan found, each once; nothing when `until` passes first.
  virtual std::optional<Peripheral> next_discovered(std::chrono::steady_clock::time_point until) = 0;
  virtual void stop_discovery() = 0;

  // The peripheral the adapter knows by `address`.
  virtual Result<Peripheral> find_peripheral(std::string_view address) = 0;
  virtual Result<void> connect(const Peripheral& p) = 0;
  virtual void disconnect(const Peripheral& p) = 0;
  virtual std::optional<std::string> read_name(const Peripheral& p) = 0;
  // Follows the peripheral's connection changes from now on; a peripheral that vanishes counts as
  // disconnected.
  virtual ConnectionEvents connection_events(const Peripheral& p) = 0;

  // The primary services, once the peripheral has resolved them, and a service's characteristics.
  virtual Result<std::vector<Attribute>> services(const Peripheral& p) = 0;
  virtual Result<std::vector<Attribute>> characteristics(const Attribute& service) = 0;

  // Turns notifications on; nothing when that fails. Closing the stream stops following them.
  virtual Notifications subscribe(const Attribute& characteristic) = 0;
  // One write with response, the value unchanged; the error is in debug form.
  virtual Result<void> write(const Attribute& characteristic, const Bytes& value) = 0;
};

// Opens a central; the error says why none can be made.
using CentralFactory = std::function<Result<std::shared_ptr<Central>>()>;

// A central on the system's Bluetooth service, or the reason none can be made (no system bus).
Result<std::shared_ptr<Central>> open_bluez_central();
// How many such centrals are alive, each with its own bus connection and thread.
std::size_t open_bluez_centrals();

}  // namespace lv::device::ble
