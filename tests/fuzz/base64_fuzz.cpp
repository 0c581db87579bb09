// Canonical Base64: whatever decodes must encode back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = lv::decode_base64_canonical(text)) {
    if (lv::encode_base64(*decoded) != text) std::abort();
  }
  const auto again = lv::decode_base64_canonical(lv::encode_base64({data, size}));
  if (!again || *again != lv::Bytes(data, data + size)) std::abort();
  return 0;
}
