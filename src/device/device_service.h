#pragma once
// The device subsystem's state: the connection slot, the device-list cache, the last connected port
// and the connection ids; and the commands that use them.
#include <asio/awaitable.hpp>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/runtime.h"
#include "device/active_connection.h"
#include "device/ble/central.h"
#include "device/ble/link_end.h"
#include "device/device_list_cache.h"
#include "shell/events.h"

namespace lv::device {

class DeviceService {
 public:
  // `argv` is the process's command line (it may name a port); `monitor_running` tells whether the
  // monitor program holds the keypad's other port.
  DeviceService(shell::Events& events, Runtime& runtime, std::vector<std::string> argv,
                std::function<bool()> monitor_running)
      : events_(events), runtime_(runtime), argv_(std::move(argv)), monitor_running_(std::move(monitor_running)) {}
  DeviceService(const DeviceService&) = delete;
  DeviceService& operator=(const DeviceService&) = delete;

  shell::Events& events() { return events_; }
  Runtime& runtime() { return runtime_; }
  const std::vector<std::string>& argv() const { return argv_; }
  bool monitor_running() const { return monitor_running_(); }
  DeviceListCache& device_list() { return device_list_; }

  // The Bluetooth LE central a listing or connect opens: BlueZ on the system bus unless replaced.
  ble::CentralFactory central_factory() const;
  void use_central_factory(ble::CentralFactory open);
  ble::LastLinkEnd& last_gatt_link_end() { return last_gatt_link_end_; }

  void remember_last_port(const std::string& path);
  std::optional<std::string> last_port();

  // The slot, each under its lock.
  // Installs a new connection in place of whatever the slot held; answers its id (1, 2, ...).
  asio::awaitable<ConnectionId> install(std::optional<std::string> port_path, OutgoingSender sender);
  // Clears the slot unless it holds another id than `wanted`; answers the id cleared (0: none).
  asio::awaitable<std::optional<ConnectionId>> clear(std::optional<ConnectionId> wanted);
  // Clears the slot when it still holds `id`; answers whether it did.
  asio::awaitable<bool> clear_if_own(ConnectionId id);
  // Whether the slot still holds `id` with a sender.
  asio::awaitable<bool> is_own(ConnectionId id);
  // The sender of connection `id`, or nothing when the slot holds another connection or no sender.
  asio::awaitable<OutgoingSender> sender_of(ConnectionId id);
  // The same without waiting: nothing when the slot is busy right now.
  std::optional<OutgoingSender> sender_of_now(ConnectionId id);
  asio::awaitable<std::optional<std::string>> connected_port();

  // Starts clearing the slot on the runtime and returns at once; emits "connection_disconnected"
  // when a connection was open (the tray's disconnect and quit).
  void release_connection();

 private:
  shell::Events& events_;
  Runtime& runtime_;
  std::vector<std::string> argv_;
  std::function<bool()> monitor_running_;
  DeviceListCache device_list_;
  ActiveConnection connection_;
  std::atomic<ConnectionId> next_connection_id_{1};
  std::mutex last_port_mutex_;
  std::optional<std::string> last_port_;
  mutable std::mutex central_mutex_;
  ble::CentralFactory open_central_ = ble::open_bluez_central;
  ble::LastLinkEnd last_gatt_link_end_;
};

// The device link's commands: relay, close, serial list, last port, connect, the Bluetooth LE list and
// connect, and the four driver commands that only another platform needs.
void install_device_commands(CommandTable& table, DeviceService& service);

}  // namespace lv::device
