#include "device/device_commands.h"

#include "device/ble/gatt_link.h"
#include "device/relay.h"
#include "device/serial_connection.h"
#include "device/serial_scan.h"

namespace lv {
namespace {

using namespace device;

asio::awaitable<std::optional<std::string>> connected_port_path(ActiveConnection& connection) {
  auto lock = co_await connection.mutex.async_lock();
  co_return connection.slot.port_path;
}

json list_to_json(const std::vector<AvailableDevice>& list) {
  json out = json::array();
  for (const auto& d : list) out.push_back(json(to_json(d)));
  return out;
}

asio::awaitable<Answer> serial_list_devices(CommandCall& call) {
  const auto connected = co_await connected_port_path(call.app.connection);
  if (auto cached = cached_device_list(connected)) co_return Answer::success(list_to_json(*cached));
  const auto& argv = call.app.argv;
  auto scan = [connected, &argv] {
    auto scanned = scan_devices_blocking(connected);
    if (auto cli = command_line_port_row(argv)) scanned.push_back(std::move(*cli));
    return scanned;
  };
  auto list = co_await call.app.runtime.run_blocking(scan);
  store_device_list(list);
  co_return Answer::success(list_to_json(list));
}

asio::awaitable<Answer> serial_last_port(CommandCall&) {
  auto path = last_port();
  co_return Answer::success(path ? json(*path) : json(nullptr));
}

asio::awaitable<Answer> serial_connect_command(CommandCall& call) {
  co_return co_await serial_connect(call.app, call.args["id"].get<std::string>());
}

asio::awaitable<Answer> gatt_list_devices_command(CommandCall& call) {
  co_return co_await ble::gatt_list_devices(call.app, ble::open_bluez_central);
}

asio::awaitable<Answer> gatt_connect_command(CommandCall& call) {
  co_return co_await ble::gatt_connect(call.app, call.args["id"].get<std::string>(), ble::open_bluez_central);
}

asio::awaitable<Answer> windows_only_async(CommandCall&) { co_return Answer::error("Supported on Windows only"); }

}  // namespace

void install_device_commands(CommandTable& table) {
  table.set_async("transport_send_data", transport_send_data);
  table.set_async("transport_close", transport_close);
  table.set_async("serial_list_devices", serial_list_devices);
  table.set_async("serial_last_port", serial_last_port);
  table.set_async("serial_connect", serial_connect_command);
  table.set_async("gatt_list_devices", gatt_list_devices_command);
  table.set_async("gatt_connect", gatt_connect_command);
  table.set_sync("serial_driver_issue", [](CommandCall&) { return Answer::success(false); });
  table.set_sync("serial_repair_needed", [](CommandCall&) { return Answer::success(false); });
  table.set_sync("install_usbser_driver", [](CommandCall&) { return Answer::error("Supported on Windows only"); });
  table.set_async("serial_repair_ghosts", windows_only_async);
}

}  // namespace lv
