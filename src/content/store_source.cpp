#include "content/store_source.h"

#include "app/app_config.h"
#include "content/ca_roots.h"

namespace lv::content {

StoreSource production_store(const AppConfig& config) {
  StoreSource source;
  source.host = config.store_host;
  source.ca_roots = std::string(embedded_ca_roots());
  return source;
}

}  // namespace lv::content
