#pragma once
// The application's start-up sequence; answers the process exit code.
#include <functional>
#include <string>
#include <string_view>

#include "app/app_config.h"
#include "core/result.h"

namespace lv {

namespace content {
struct ContentSettings;
}
namespace monitor {
struct MonitorOptions;
}

struct StartupHooks {
  // Replaces building the configuration (tests make it fail).
  std::function<AppConfig()> build_config;
  // Changes the content settings before the content service starts (the test build's loopback store);
  // a failure ends the start with its text.
  std::function<Result<void>(content::ContentSettings&)> content_settings;
  // Changes the monitor's options before its service starts (the test build's stand-in monitor).
  std::function<void(monitor::MonitorOptions&)> monitor_options;
  // The single-instance guard's name instead of the user's (the test build's runs side by side).
  std::string single_instance_name;
  // Whether WebDriver may drive the windows (the test build's end-to-end tests).
  bool automation = false;
  // Whether the web inspector opens from a page's context menu.
  bool developer_extras = false;
  // Told when a window is made and when its page has loaded (the test build's start-up bench).
  std::function<void(std::string_view label, std::string_view step)> page_step;
};

int run_application(int argc, char** argv, const StartupHooks& hooks = {});

}  // namespace lv
