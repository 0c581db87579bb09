#pragma once
#include "app/app_config.h"
#include "core/result.h"
#include "device/device_service.h"
#include "shell/shell.h"

namespace lv {

// Builds the tray icon and its menu; fails with the shell's reason.
Result<void> build_tray(shell::Shell& shell, const AppConfig& config, device::DeviceService& device);

}  // namespace lv
