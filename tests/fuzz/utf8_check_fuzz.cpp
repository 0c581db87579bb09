// The UTF-8 check and its lossy repair: a repaired text always passes the check.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "core/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string repaired = lv::utf8_lossy(text);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(repaired.data()), repaired.size());
  if (!lv::validate_utf8(bytes).ok()) std::abort();
  if (lv::validate_utf8({data, size}).ok() && repaired != text) std::abort();
  lv::trim_unicode_white_space(repaired);
  return 0;
}
