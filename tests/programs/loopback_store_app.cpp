// The application with its object store on loopback: the build's store host reached at 127.0.0.1 on
// LV_TEST_STORE_PORT, trusting only the test CA in LV_TEST_STORE_CA, with manifests signed by the key in
// LV_TEST_MANIFEST_KEY. Everything else is the product's start-up.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/startup.h"

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    std::cerr << name << " is not set\n";
    std::exit(2);
  }
  return value;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  lv::StartupHooks hooks;
  hooks.build_config = [] {
    lv::AppConfig config = lv::build_app_config();
    config.manifest_public_key = env("LV_TEST_MANIFEST_KEY");
    return config;
  };
  hooks.store = [](const lv::AppConfig& config) {
    lv::content::StoreSource store;
    store.host = config.store_host;
    store.ca_roots = file_text(env("LV_TEST_STORE_CA"));
    store.connect_to = {config.store_host + ":443:127.0.0.1:" + env("LV_TEST_STORE_PORT")};
    return store;
  };
  return lv::run_application(argc, argv, hooks);
}
