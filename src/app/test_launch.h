#pragma once
// The test build of the application (lumivorne-studio-test, never installed) lets the end-to-end tests run
// side by side and drive it: LUMIVORNE_SINGLE_INSTANCE_SOCKET names a guard of the run's own, the option
// "--automation" lets WebDriver drive the windows, LUMIVORNE_DEVTOOLS (set to anything) opens the web
// inspector from a page's context menu, and LUMIVORNE_PAGE_STEPS (set to anything) prints when each window is
// made and its page has loaded (the start-up bench). The product executable holds none of this code.
#include "app/startup.h"

namespace lv {

void use_test_launch(StartupHooks& hooks, int argc, char** argv);

}  // namespace lv
