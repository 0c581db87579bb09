#pragma once
// Builds with tests let the end-to-end tests install a stand-in monitor with fault switches:
// LUMIVORNE_TEST_MONITOR_BUNDLE names a resource folder holding "resources/monitor/linux". Builds without
// tests (LV_TEST_MONITOR_SEAM off) ignore it and always install the monitor program they ship.
#include "monitor/monitor_service.h"

namespace lv {

void use_test_monitor_bundle(monitor::MonitorOptions& options);

}  // namespace lv
