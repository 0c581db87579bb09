#include "app/tray.h"

#include "app/main_window.h"

namespace lv {

bool build_tray(AppContext& app, std::string& error) {
  shell::TraySpec spec;
  spec.id = "lv-tray";
  spec.tooltip = app.config.identity.product_name;
  spec.icon_rgba = app.config.window_icon_rgba;
  spec.icon_width = spec.icon_height = spec.icon_rgba.empty() ? 0 : 32;
  spec.items = {{"show", "打开客户端"}, {"disconnect", "断开键盘连接"}, {"quit", "退出"}};
  spec.on_menu = [&app](const std::string& id) {
    if (id == "show") show_main_window(app);
    else if (id == "quit") app.shell.exit(0);
  };
  spec.on_left_click = [&app] { show_main_window(app); };
  return app.shell.build_tray(std::move(spec), error);
}

}  // namespace lv
