#pragma once
// The application's start-up sequence; answers the process exit code.
#include <functional>

#include "app/app_config.h"
#include "content/store_source.h"

namespace lv {

struct StartupHooks {
  // Replaces building the configuration (tests make it fail).
  std::function<AppConfig()> build_config;
  // Replaces where content comes from (tests use a loopback store with a test CA).
  std::function<content::StoreSource(const AppConfig&)> store;
};

int run_application(int argc, char** argv, const StartupHooks& hooks = {});

}  // namespace lv
