#pragma once
// The keypad over Bluetooth LE: listing nearby keypads that offer the studio service, and connecting
// to one as the active connection, with its notification reader, disconnection watcher and writer.
#include <asio/awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "device/available_device.h"
#include "device/ble/central.h"

namespace lv::device::ble {

using CentralFactory = std::function<Result<std::shared_ptr<Central>>()>;

// How long a connect waits for a switched-off adapter before it gives up.
inline constexpr auto kConnectAdapterLimit = std::chrono::seconds(10);

// The device identifier text of an address: its JSON string, quotes included.
std::string device_id_text(std::string_view address);
// The address in a device identifier text, upper-case; the error is the parser's message.
Result<std::string> parse_device_id(std::string_view id);

// The rows of the keypads found within 2 s; nothing when the discovery could not start.
std::optional<std::vector<AvailableDevice>> list_gatt_devices_blocking(const CentralFactory& open);

// Answers the device list (a null error when discovery cannot start).
asio::awaitable<Answer> gatt_list_devices(AppContext& app, CentralFactory open);
// Answers the new connection id, or one of the connect failure texts.
asio::awaitable<Answer> gatt_connect(AppContext& app, std::string id, CentralFactory open);

}  // namespace lv::device::ble
