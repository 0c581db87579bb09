/*
 * Guards the connection slot with an awaitable mutex, and the last port and the central factory
 * each with a plain mutex. install stamps the slot with a fresh id; later calls compare their id
 * with it under the same lock, so a task left from an earlier connection cannot clear its
 * successor.
 */
#include "device/device_service.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "device/relay.h"

namespace lv::device {

ble::CentralFactory DeviceService::central_factory() const {
  std::lock_guard lock(central_mutex_);
  return open_central_;
}

void DeviceService::use_central_factory(ble::CentralFactory open) {
  std::lock_guard lock(central_mutex_);
  open_central_ = std::move(open);
}

void DeviceService::remember_last_port(const std::string& path) {
  std::lock_guard lock(last_port_mutex_);
  last_port_ = path;
}

std::optional<std::string> DeviceService::last_port() {
  std::lock_guard lock(last_port_mutex_);
  return last_port_;
}

asio::awaitable<ConnectionId> DeviceService::install(std::optional<std::string> port_path, OutgoingSender sender) {
  auto lock = co_await connection_.mutex.async_lock();
  // The counter starts at 1, which leaves 0 to mean that no connection is open.
  const ConnectionId id = next_connection_id_.fetch_add(1);
  connection_.slot.port_path = std::move(port_path);
  connection_.slot.sender = std::move(sender);
  connection_.slot.connection_id = id;
  co_return id;
}

asio::awaitable<std::optional<ConnectionId>> DeviceService::clear(std::optional<ConnectionId> wanted) {
  auto lock = co_await connection_.mutex.async_lock();
  // Without a wanted id, whatever is there is cleared: with 4 in the slot, wanted 3 answers
  // nothing and no wanted id answers 4.
  if (wanted && *wanted != connection_.slot.connection_id) co_return std::nullopt;
  const ConnectionId cleared = connection_.slot.connection_id;
  connection_.slot.clear();
  co_return cleared;
}

// A session's reader and writer both call this as they end; test and clear share one lock, so only
// one gets true and reports the disconnect.
asio::awaitable<bool> DeviceService::clear_if_own(ConnectionId id) {
  auto lock = co_await connection_.mutex.async_lock();
  if (connection_.slot.connection_id != id) co_return false;
  connection_.slot.clear();
  co_return true;
}

asio::awaitable<bool> DeviceService::is_own(ConnectionId id) {
  auto lock = co_await connection_.mutex.async_lock();
  co_return connection_.slot.connection_id == id&& static_cast<bool>(connection_.slot.sender);
}

asio::awaitable<OutgoingSender> DeviceService::sender_of(ConnectionId id) {
  auto lock = co_await connection_.mutex.async_lock();
  if (connection_.slot.connection_id != id || !connection_.slot.sender) co_return OutgoingSender{};
  // The copy counts as another sender, so the queue does not end until the caller drops it.
  co_return connection_.slot.sender;
}

std::optional<OutgoingSender> DeviceService::sender_of_now(ConnectionId id) {
  auto lock = connection_.mutex.try_lock();
  // A busy lock gives an empty optional (ask again by waiting), unlike the empty sender below,
  // which is a final refusal.
  if (!lock.owns_lock()) return std::nullopt;
  if (connection_.slot.connection_id != id || !connection_.slot.sender) return OutgoingSender{};
  return connection_.slot.sender;
}

asio::awaitable<std::optional<std::string>> DeviceService::connected_port() {
  auto lock = co_await connection_.mutex.async_lock();
  co_return connection_.slot.port_path;
}

void DeviceService::release_connection() {
  // The detached task uses this object after the call returns, so the service must outlive it.
  asio::co_spawn(
      runtime_.executor(),
      [this]() -> asio::awaitable<void> {
        const auto cleared = co_await clear(std::nullopt);
        if (cleared && *cleared != 0) emit_connection_disconnected(events_, *cleared);
      },
      asio::detached);
}

}  // namespace lv::device
