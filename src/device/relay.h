#pragma once
// The byte relay between the page and the connected keypad: the two events and the send and close
// commands.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/command.h"
#include "device/device_service.h"
#include "shell/events.h"

namespace lv::device {

// The payload is written straight from the bytes; `taken` runs once the pages have taken the event.
void emit_connection_data(shell::Events& events, ConnectionId id, std::span<const std::uint8_t> data,
                          std::function<void()> taken);
void emit_connection_disconnected(shell::Events& events, ConnectionId id);

// Raw body: 8-byte little-endian connection id, then the payload. Every refusal is a JSON null error.
asio::awaitable<Answer> transport_send_data(DeviceService& service, CommandCall& call);
// The same answer when it is known without waiting (the usual case: a queue with room), else nothing.
std::optional<Answer> transport_send_data_now(DeviceService& service, CommandCall& call);
// "connectionId": optional; a different id than the slot's does nothing. Always answers null.
asio::awaitable<Answer> transport_close(DeviceService& service, CommandCall& call);

}  // namespace lv::device
