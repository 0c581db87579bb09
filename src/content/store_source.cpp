/*
 * Builds the store description for one host; the proxy lookup reads source.host because host has
 * been moved from.
 */
#include "content/store_source.h"

#include "content/ca_roots.h"
#include "content/proxy_setting.h"

namespace lv::content {

StoreSource production_store(std::string host) {
  StoreSource source;
  source.host = std::move(host);
  source.ca_roots = std::string(embedded_ca_roots());
  source.proxy = proxy_for_host(source.host);
  return source;
}

}  // namespace lv::content
