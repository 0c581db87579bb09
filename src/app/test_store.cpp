/*
 * Redirects the store to a loopback server when the environment names one, and otherwise succeeds
 * without changing anything. The address, the root certificates and the manifest key are checked
 * first, so a failure leaves the settings as they were.
 */
#include "app/test_store.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace lv {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Only a port on the loopback address: the seam can never send the store's traffic elsewhere.
bool loopback_address(std::string_view address) {
  constexpr std::string_view prefix = "127.0.0.1:";
  if (address.substr(0, prefix.size()) != prefix) return false;
  const auto port = address.substr(prefix.size());
  return !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Result<void> use_test_store(content::ContentSettings& settings) {
  const std::string address = environment("LUMIVORNE_TEST_STORE");
  if (address.empty()) return Result<void>::success();
  if (!loopback_address(address)) return Result<void>::failure("LUMIVORNE_TEST_STORE must be 127.0.0.1:PORT");
  std::ifstream roots(environment("LUMIVORNE_TEST_STORE_CA"), std::ios::binary);
  std::ostringstream pem;
  pem << roots.rdbuf();
  if (!roots || pem.str().empty()) return Result<void>::failure("LUMIVORNE_TEST_STORE_CA must name a PEM file");
  const std::string key = environment("LUMIVORNE_TEST_MANIFEST_KEY");
  if (key.empty()) return Result<void>::failure("LUMIVORNE_TEST_MANIFEST_KEY must hold the manifest key");
  settings.store.connect_to = {settings.store.host + ":443:" + address};
  settings.store.ca_roots = pem.str();
  // Without this, a configured proxy would stand between the client and the loopback address.
  settings.store.proxy.reset();
  settings.manifest_public_key = key;
  return Result<void>::success();
}

}  // namespace lv
