#pragma once
// Everything a command body may reach: the shell, the task runtime, the managed connection state,
// the build-time configuration and the process's command line.
#include <string>
#include <vector>

#include "app/app_config.h"
#include "core/runtime.h"
#include "device/active_connection.h"
#include "shell/shell.h"

namespace lv {

struct AppContext {
  shell::Shell& shell;
  Runtime& runtime;
  device::ActiveConnection& connection;
  const AppConfig& config;
  std::vector<std::string> argv;
};

}  // namespace lv
