#include "app/tray.h"

#include "app/main_window.h"
#include "device/connection_log.h"
#include "device/relay.h"

namespace lv {

bool build_tray(AppContext& app, std::string& error) {
  shell::TraySpec spec;
  spec.id = "lv-tray";
  spec.tooltip = app.config.identity.product_name;
  spec.icon_rgba = app.config.window_icon_rgba;
  spec.icon_width = spec.icon_height = spec.icon_rgba.empty() ? 0 : 32;
  spec.items = {{"show", "打开客户端"}, {"disconnect", "断开键盘连接"}, {"quit", "退出"}};
  spec.on_menu = [&app](const std::string& id) {
    if (id == "show") {
      show_main_window(app);
    } else if (id == "disconnect") {
      device::log_connection_event(device::kReleaseMessage);  // written before the release starts
      device::release_serial_connection(app);
      show_main_window(app);
    } else if (id == "quit") {
      device::log_connection_event(device::kReleaseMessage);
      device::release_serial_connection(app);  // not awaited: the process ends right after
      app.shell.exit(0);
    }
  };
  spec.on_left_click = [&app] { show_main_window(app); };
  return app.shell.build_tray(std::move(spec), error);
}

}  // namespace lv
