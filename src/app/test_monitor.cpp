#include "app/test_monitor.h"

#include <cstdlib>
#include <filesystem>

#include "build_settings.h"

namespace lv {

void use_test_monitor_bundle(monitor::MonitorOptions& options) {
#if LV_TEST_MONITOR_SEAM
  const char* folder = std::getenv("LUMIVORNE_TEST_MONITOR_BUNDLE");
  if (folder == nullptr || *folder == '\0') return;
  const std::filesystem::path resources(folder);
  options.resource_folder = [resources] { return Result<std::filesystem::path>::success(resources); };
#else
  (void)options;
#endif
}

}  // namespace lv
