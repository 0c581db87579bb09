#pragma once
// The one keypad connection the application manages: an asynchronous mutex around the connection slot.
// The lock is held only to compare, clear or install the slot; never across device I/O, a queue send,
// a file write or an event.
#include <cstdint>
#include <optional>
#include <string>

#include "device/async_mutex.h"
#include "device/outgoing_queue.h"

namespace lv::device {

using ConnectionId = std::uint64_t;

struct ConnectionSlot {
  std::optional<std::string> port_path;  // absent for Bluetooth LE and when idle
  OutgoingSender sender;                 // empty when idle
  ConnectionId connection_id = 0;        // 0 when idle

  // Dropping the sender lets the connection's writer drain its queue and end.
  void clear() {
    connection_id = 0;
    sender.reset();
    port_path.reset();
  }
};

struct ActiveConnection {
  AsyncMutex mutex;
  ConnectionSlot slot;  // touch only while holding `mutex`
};

}  // namespace lv::device
