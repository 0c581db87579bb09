#pragma once
#include "app/app_config.h"
#include "core/result.h"
#include "device/device_service.h"
#include "shell/shell.h"

namespace lv {

// Emitted to every window when the user chose the tray's disconnect, before the release starts.
inline constexpr const char* kTrayDisconnectEvent = "tray_disconnect";

// Builds the tray icon and its menu; fails with the shell's reason.
Result<void> build_tray(shell::Shell& shell, const AppConfig& config, device::DeviceService& device);

}  // namespace lv
