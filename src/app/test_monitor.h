#pragma once
// The test build of the application (lumivorne-studio-test, never installed) lets the end-to-end tests
// install a stand-in monitor with fault switches: LUMIVORNE_TEST_MONITOR_BUNDLE names a resource folder
// holding "resources/monitor/linux". The product executable holds none of this code.
#include "monitor/monitor_service.h"

namespace lv {

void use_test_monitor_bundle(monitor::MonitorOptions& options);

}  // namespace lv
