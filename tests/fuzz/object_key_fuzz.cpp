// Object keys: a key that passes the check makes a URL on the store's host and nowhere else.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/object_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key(reinterpret_cast<const char*>(data), size);
  const bool valid = lv::content::validate_oss_key(key, lv::content::kMaxObjectKeyBytes).ok();
  const auto url = lv::content::oss_url(key, "store.example");
  if (url.ok() != valid) std::abort();
  if (url.ok() && url.value().rfind("https://store.example/", 0) != 0) std::abort();
  return 0;
}
