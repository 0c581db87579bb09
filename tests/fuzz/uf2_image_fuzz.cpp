// The UF2 image check: whatever passes is whole 512-byte blocks, each with its three magics, a payload
// that fits, its own place in the count and one non-zero device family throughout.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "content/uf2_image.h"

namespace {

std::uint32_t word(const std::uint8_t* block, std::size_t offset) {
  return block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
         static_cast<std::uint32_t>(block[offset + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!lv::content::check_uf2_image({data, size}).ok()) return 0;
  if (size == 0 || size % 512 != 0) std::abort();
  const std::size_t blocks = size / 512;
  const std::uint32_t family = word(data, 28);
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::uint8_t* b = data + i * 512;
    if (word(b, 0) != 0x0A324655 || word(b, 4) != 0x9E5D5157 || word(b, 508) != 0x0AB16F30) std::abort();
    if (word(b, 16) > 476 || word(b, 20) >= word(b, 24) || word(b, 24) != blocks) std::abort();
    if (family == 0 || word(b, 28) != family) std::abort();
  }
  return 0;
}
