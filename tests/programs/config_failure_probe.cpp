// Starts the application with a configuration that cannot be built.
#include <stdexcept>

#include "app/startup.h"

int main(int argc, char** argv) {
  lv::StartupHooks hooks;
  hooks.build_config = []() -> lv::AppConfig { throw std::runtime_error("version is not a semantic version: one"); };
  return lv::run_application(argc, argv, hooks);
}
