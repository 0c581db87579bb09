/*
 * Checks an image block by block: the total size first, then each block's magics, counters and
 * family, stopping at the first fault. The first block's family is remembered, and each later
 * block must match it.
 */
#include "content/uf2_image.h"

#include <fmt/format.h>

namespace lv::content {
namespace {

constexpr std::uint32_t kStartMagic0 = 0x0A324655;
constexpr std::uint32_t kStartMagic1 = 0x9E5D5157;
constexpr std::uint32_t kEndMagic = 0x0AB16F30;
constexpr std::uint32_t kMaxPayload = 476;

struct BlockHeader {
  std::uint32_t magic0, magic1, payload_size, block_no, total_blocks, family_id, end_magic;
};

// Builds the value lowest byte first, whatever the machine's byte order or the data's alignment:
// 55 46 32 0A gives 0x0A324655.
std::uint32_t le32(std::span<const std::uint8_t> block, std::size_t offset) {
  return static_cast<std::uint32_t>(block[offset]) | static_cast<std::uint32_t>(block[offset + 1]) << 8 |
         static_cast<std::uint32_t>(block[offset + 2]) << 16 | static_cast<std::uint32_t>(block[offset + 3]) << 24;
}

BlockHeader read_header(std::span<const std::uint8_t> block) {
  // The values fill BlockHeader by position, so their order must follow its fields; offset 508 is
  // the block's last word.
  return {le32(block, 0),  le32(block, 4),  le32(block, 16), le32(block, 20),
          le32(block, 24), le32(block, 28), le32(block, 508)};
}

Result<void> check_block(const BlockHeader& b, std::size_t index, std::uint64_t block_count,
                         std::uint32_t first_family) {
  if (b.magic0 != kStartMagic0 || b.magic1 != kStartMagic1 || b.end_magic != kEndMagic)
    return Result<void>::failure(fmt::format("Invalid UF2 block magic at block {}", index));
  // block_count comes from the data's size, so an image cut short fails here: 1,024 bytes hold 2
  // blocks, and each must state a total of 2 and a number of 0 or 1.
  if (b.payload_size > kMaxPayload || b.block_no >= b.total_blocks || b.total_blocks != block_count)
    return Result<void>::failure(fmt::format("Invalid UF2 block header at block {}", index));
  // The flags never excuse a missing family: a drive given no family may flash anything.
  if (b.family_id == 0) return Result<void>::failure("Invalid UF2 data: family ID is missing");
  if (index > 0 && b.family_id != first_family)
    return Result<void>::failure("Invalid UF2 data: mixed device family IDs");
  return Result<void>::success();
}

}  // namespace

Result<void> check_uf2_image(std::span<const std::uint8_t> data) {
  if (data.empty() || data.size() % kUf2BlockSize != 0)
    return Result<void>::failure("Invalid UF2 data: size must be a non-zero multiple of 512 bytes");
  // The data is whole blocks from here on, so each subspan and the read at offset 508 stay in
  // range.
  const std::uint64_t count = data.size() / kUf2BlockSize;
  std::uint32_t first_family = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const BlockHeader header = read_header(data.subspan(i * kUf2BlockSize, kUf2BlockSize));
    if (auto checked = check_block(header, i, count, first_family); !checked.ok()) return checked;
    // Set after the check, which has ruled out 0 and compares no families at index 0.
    if (i == 0) first_family = header.family_id;
  }
  return Result<void>::success();
}

}  // namespace lv::content
