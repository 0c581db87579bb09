// The application as the end-to-end tests start it: the product's start-up with the launch, loopback
// store and stand-in monitor seams.
#include "app/startup.h"
#include "app/test_launch.h"
#include "app/test_monitor.h"
#include "app/test_store.h"

int main(int argc, char** argv) {
  lv::StartupHooks hooks;
  lv::use_test_launch(hooks, argc, argv);
  hooks.content_settings = lv::use_test_store;
  hooks.monitor_options = lv::use_test_monitor_bundle;
  return lv::run_application(argc, argv, hooks);
}
