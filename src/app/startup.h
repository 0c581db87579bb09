#pragma once
// The application's start-up sequence; answers the process exit code.
#include <functional>

#include "app/app_config.h"

namespace lv {

struct StartupHooks {
  // Replaces building the configuration (tests make it fail).
  std::function<AppConfig()> build_config;
};

int run_application(int argc, char** argv, const StartupHooks& hooks = {});

}  // namespace lv
