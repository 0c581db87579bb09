// Starts the application with a configuration that cannot be built.
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "app/startup.h"

int main(int argc, char** argv) {
  lv::StartupHooks hooks;
  hooks.single_instance_name = "lv_config_failure_" + std::to_string(getpid());  // never a running instance's
  hooks.build_config = []() -> lv::AppConfig { throw std::runtime_error("version is not a semantic version: one"); };
  return lv::run_application(argc, argv, hooks);
}
