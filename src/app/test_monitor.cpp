/*
 * Points the monitor at the resource folder named by the environment; an unset or empty variable
 * leaves the options unchanged.
 */
#include "app/test_monitor.h"

#include <cstdlib>
#include <filesystem>

namespace lv {

void use_test_monitor_bundle(monitor::MonitorOptions& options) {
  const char* folder = std::getenv("LUMIVORNE_TEST_MONITOR_BUNDLE");
  if (folder == nullptr || *folder == '\0') return;
  const std::filesystem::path resources(folder);
  options.resource_folder = [resources] { return Result<std::filesystem::path>::success(resources); };
}

}  // namespace lv
