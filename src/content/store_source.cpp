#include "content/store_source.h"

#include "content/ca_roots.h"

namespace lv::content {

StoreSource production_store(std::string host) {
  StoreSource source;
  source.host = std::move(host);
  source.ca_roots = std::string(embedded_ca_roots());
  return source;
}

}  // namespace lv::content
