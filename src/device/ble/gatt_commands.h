#pragma once
// The keypad over Bluetooth LE: listing nearby keypads that offer the studio service, and connecting
// to one as the active connection.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/answer.h"
#include "device/available_device.h"
#include "device/ble/central.h"
#include "device/device_service.h"

namespace lv::device::ble {

// How long a connect waits for a switched-off adapter before it gives up.
inline constexpr auto kConnectAdapterLimit = std::chrono::seconds(10);

// The device identifier text of an address: its JSON string, quotes included.
std::string device_id_text(std::string_view address);
// The address in a device identifier text, upper-case; the error is the parser's message.
Result<std::string> parse_device_id(std::string_view id);

// The rows of the keypads found within 2 s; nothing when the discovery could not start.
std::optional<std::vector<AvailableDevice>> list_gatt_devices_blocking(const CentralFactory& open);

// Answers the device list (a null error when discovery cannot start).
asio::awaitable<Answer> gatt_list_devices(DeviceService& service);
// Answers the new connection id, or one of the connect failure texts.
asio::awaitable<Answer> gatt_connect(DeviceService& service, std::string id);

}  // namespace lv::device::ble
