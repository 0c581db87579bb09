#pragma once
// Connecting to a keypad's studio port.
#include <asio/awaitable.hpp>
#include <string>

#include "core/answer.h"
#include "device/device_service.h"

namespace lv::device {

// Opens `id` (normalised) with retries, installs it as the active connection and starts its reader and
// writer; answers the new connection id, or the open-error text of the last attempt.
asio::awaitable<Answer> serial_connect(DeviceService& service, const std::string& id);

}  // namespace lv::device
