#include "device/relay.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "device/serial_scan.h"

namespace lv::device {
namespace {

Answer refused() { return Answer::error_value(nullptr); }

ConnectionId read_le_id(const Bytes& body) {
  ConnectionId id = 0;
  for (int i = 7; i >= 0; --i) id = (id << 8) | body[static_cast<std::size_t>(i)];
  return id;
}

// The sender of connection `id`, or nothing when the slot holds another connection or no sender.
asio::awaitable<OutgoingSender> sender_of(ActiveConnection& connection, ConnectionId id) {
  auto lock = co_await connection.mutex.async_lock();
  if (connection.slot.connection_id != id || !connection.slot.sender) co_return OutgoingSender{};
  co_return connection.slot.sender;
}

// Clears the slot unless it holds another id than `wanted`; answers the id that was cleared (0: none).
asio::awaitable<std::optional<ConnectionId>> clear_slot(ActiveConnection& connection,
                                                        std::optional<ConnectionId> wanted) {
  auto lock = co_await connection.mutex.async_lock();
  if (wanted && *wanted != connection.slot.connection_id) co_return std::nullopt;
  const ConnectionId cleared = connection.slot.connection_id;
  connection.slot.clear();
  co_return cleared;
}

}  // namespace

void emit_connection_data(AppContext& app, ConnectionId id, const std::uint8_t* data, std::size_t size) {
  json payload = {{"connectionId", id}, {"data", json::array()}};
  auto& bytes = payload["data"];
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(data[i]);
  app.shell.emit("connection_data", payload);
}

void emit_connection_disconnected(AppContext& app, ConnectionId id) {
  app.shell.emit("connection_disconnected", json{{"connectionId", id}});
}

asio::awaitable<void> clear_slot_silently(ActiveConnection& connection) {
  auto lock = co_await connection.mutex.async_lock();
  connection.slot.clear();
}

asio::awaitable<ConnectionId> install_connection(ActiveConnection& connection, std::optional<std::string> port_path,
                                                 OutgoingSender sender) {
  auto lock = co_await connection.mutex.async_lock();
  const ConnectionId id = take_next_connection_id();
  connection.slot.port_path = std::move(port_path);
  connection.slot.sender = std::move(sender);
  connection.slot.connection_id = id;
  co_return id;
}

asio::awaitable<bool> clear_slot_if_own(ActiveConnection& connection, ConnectionId id) {
  auto lock = co_await connection.mutex.async_lock();
  if (connection.slot.connection_id != id) co_return false;
  connection.slot.clear();
  co_return true;
}

asio::awaitable<bool> slot_is_own(ActiveConnection& connection, ConnectionId id) {
  auto lock = co_await connection.mutex.async_lock();
  co_return connection.slot.connection_id == id && static_cast<bool>(connection.slot.sender);
}

asio::awaitable<Answer> transport_send_data(CommandCall& call) {
  const auto* body = std::get_if<Bytes>(&call.body);
  if (!body || body->size() < 8) co_return refused();
  OutgoingSender sender = co_await sender_of(call.app.connection, read_le_id(*body));
  if (!sender || !sender->consumer_alive()) co_return refused();
  Bytes payload(body->begin() + 8, body->end());
  const auto result = co_await sender->async_send(std::move(payload), asio::use_awaitable);
  // A message whose writer went away while it waited is never written: say so instead of succeeding.
  co_return result == OutgoingQueueState::SendResult::Queued ? Answer::success(nullptr) : refused();
}

asio::awaitable<Answer> transport_close(CommandCall& call) {
  std::optional<ConnectionId> wanted;
  if (const auto& v = call.args["connectionId"]; v.is_number_integer()) wanted = v.get<ConnectionId>();
  const auto cleared = co_await clear_slot(call.app.connection, wanted);
  if (!cleared) co_return Answer::success(nullptr);
  invalidate_device_list_cache();
  if (*cleared != 0) emit_connection_disconnected(call.app, *cleared);
  co_return Answer::success(nullptr);
}

void release_serial_connection(AppContext& app) {
  asio::co_spawn(
      app.runtime.executor(),
      [&app]() -> asio::awaitable<void> {
        const auto cleared = co_await clear_slot(app.connection, std::nullopt);
        if (cleared && *cleared != 0) emit_connection_disconnected(app, *cleared);
      },
      asio::detached);
}

}  // namespace lv::device
