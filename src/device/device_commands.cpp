/*
 * Binds the device command names to their handlers. The handlers here are thin: they read the
 * arguments, call the serial or Bluetooth code, and wrap the result as an answer. Only the serial
 * listing does more, keeping its result in the service's device list for later calls.
 */
#include "device/ble/gatt_commands.h"
#include "device/device_service.h"
#include "device/relay.h"
#include "device/serial_connection.h"
#include "device/serial_enumerate.h"
#include "device/serial_scan.h"

namespace lv::device {
namespace {

ordered_json list_to_json(const std::vector<AvailableDevice>& list) {
  // An explicit array keeps an empty list as [], where a default value would be null.
  ordered_json out = ordered_json::array();
  for (const auto& d : list) out.push_back(to_json(d));
  return out;
}

asio::awaitable<Answer> serial_list_devices(DeviceService& service) {
  const auto connected = co_await service.connected_port();
  // The cache is asked with the port connected now, and a hit skips the scan.
  if (auto cached = service.device_list().get(connected)) co_return Answer::success(list_to_json(*cached));
  auto scan = [connected, &service] {
    ScanSources sources;
    sources.monitor_running = [&service] { return service.monitor_running(); };
    auto scanned = scan_devices_blocking(connected, sources);
    // Added inside the scan, so the port from the command line is stored in the cache with the
    // other rows.
    if (auto cli = command_line_port_row(service.argv())) scanned.push_back(std::move(*cli));
    return scanned;
  };
  auto list = co_await service.runtime().run_blocking(scan);
  service.device_list().store(list);
  co_return Answer::success(list_to_json(list));
}

asio::awaitable<Answer> serial_last_port(DeviceService& service) {
  auto path = service.last_port();
  // No remembered port is a success with null, not an error.
  co_return Answer::success(path ? json(*path) : json(nullptr));
}

asio::awaitable<Answer> serial_connect_command(DeviceService& service, CommandCall& call) {
  // A non-string id makes `get` throw. The copy lives in this coroutine's frame until the connect
  // is done.
  const std::string id = call.args["id"].get<std::string>();
  co_return co_await serial_connect(service, id);
}

asio::awaitable<Answer> gatt_connect_command(DeviceService& service, CommandCall& call) {
  co_return co_await ble::gatt_connect(service, call.args["id"].get<std::string>());
}

asio::awaitable<Answer> windows_only_async() { co_return Answer::error("Supported on Windows only"); }

}  // namespace

// The handlers keep a reference to `service`, so it must outlive the table. The lambdas are not
// coroutines themselves: they pass `service` on as a parameter, so a running command does not
// depend on its lambda's captures.
void install_device_commands(CommandTable& table, DeviceService& service) {
  // The one command here registered with two handlers, both given the same call.
  table.set_async(
      "transport_send_data", [&service](CommandCall& call) { return transport_send_data(service, call); },
      [&service](CommandCall& call) { return transport_send_data_now(service, call); });
  table.set_async("transport_close", [&service](CommandCall& call) { return transport_close(service, call); });
  table.set_async("serial_list_devices", [&service](CommandCall&) { return serial_list_devices(service); });
  table.set_async("serial_last_port", [&service](CommandCall&) { return serial_last_port(service); });
  table.set_async("serial_connect", [&service](CommandCall& call) { return serial_connect_command(service, call); });
  table.set_async("gatt_list_devices", [&service](CommandCall&) { return ble::gatt_list_devices(service); });
  table.set_async("gatt_connect", [&service](CommandCall& call) { return gatt_connect_command(service, call); });
  // These two answer a fixed false, so a caller gets a normal result and not an error.
  table.set_sync("serial_driver_issue", [](CommandCall&) { return Answer::success(false); });
  table.set_sync("serial_repair_needed", [](CommandCall&) { return Answer::success(false); });
  table.set_sync("install_usbser_driver", [](CommandCall&) { return Answer::error("Supported on Windows only"); });
  // Registered as async, so its fixed error has to come from a coroutine, unlike the sync one
  // above.
  table.set_async("serial_repair_ghosts", [](CommandCall&) { return windows_only_async(); });
}

}  // namespace lv::device
