#pragma once
// The byte relay between the page and the connected keypad: the two events, the send and close
// commands, and the tray's release.
#include <asio/awaitable.hpp>

#include "app/command.h"
#include "device/active_connection.h"

namespace lv::device {

void emit_connection_data(AppContext& app, ConnectionId id, const std::uint8_t* data, std::size_t size);
void emit_connection_disconnected(AppContext& app, ConnectionId id);

// Drops whatever connection the slot holds, silently: its own tasks see their queue end.
asio::awaitable<void> clear_slot_silently(ActiveConnection& connection);
// Installs a new connection (no port path for Bluetooth LE) under the next id; answers that id.
asio::awaitable<ConnectionId> install_connection(ActiveConnection& connection, std::optional<std::string> port_path,
                                                 OutgoingSender sender);

// Clears the slot when it still holds `id`; answers whether it did.
asio::awaitable<bool> clear_slot_if_own(ActiveConnection& connection, ConnectionId id);
// Whether the slot still holds `id` with a sender.
asio::awaitable<bool> slot_is_own(ActiveConnection& connection, ConnectionId id);

// Raw body: 8-byte little-endian connection id, then the payload. Every refusal is a JSON null error.
asio::awaitable<Answer> transport_send_data(CommandCall& call);
// "connectionId": optional; a different id than the slot's does nothing. Always answers null.
asio::awaitable<Answer> transport_close(CommandCall& call);

// Starts clearing the slot on the runtime and returns at once; emits "connection_disconnected"
// when a connection was open.
void release_serial_connection(AppContext& app);

}  // namespace lv::device
