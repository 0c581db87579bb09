#include "app/tray.h"

#include "app/main_window.h"
#include "device/connection_log.h"

namespace lv {

Result<void> build_tray(shell::Shell& shell, const AppConfig& config, device::DeviceService& device) {
  shell::TraySpec spec;
  spec.id = "lv-tray";
  spec.tooltip = config.identity.product_name;
  spec.icon_rgba = config.window_icon_rgba;
  spec.icon_width = spec.icon_height = spec.icon_rgba.empty() ? 0 : 32;
  spec.items = {{"show", "打开客户端"}, {"disconnect", "断开键盘连接"}, {"quit", "退出"}};
  spec.on_menu = [&shell, &device](const std::string& id) {
    if (id == "show") {
      show_main_window(shell);
    } else if (id == "disconnect") {
      device::log_connection_event(device::kReleaseMessage);  // written before the release starts
      // The pages hear first that the user let go, so the loss that follows is no cause to reconnect.
      shell.emit(kTrayDisconnectEvent, nullptr);
      device.release_connection();
      show_main_window(shell);
    } else if (id == "quit") {
      device::log_connection_event(device::kReleaseMessage);
      device.release_connection();  // not awaited: the process ends right after
      shell.exit(0);
    }
  };
  spec.on_left_click = [&shell] { show_main_window(shell); };
  return shell.build_tray(std::move(spec));
}

}  // namespace lv
