// The application as the end-to-end tests start it: the product's start-up with the loopback store seam.
#include "app/startup.h"
#include "app/test_store.h"

int main(int argc, char** argv) {
  lv::StartupHooks hooks;
  hooks.content_settings = lv::use_test_store;
  return lv::run_application(argc, argv, hooks);
}
