#pragma once
// A keypad in its bootloader as a drive: finding it among the mounted volumes and writing an image
// to it once the image and the drive have passed every check.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/removable_drives.h"
#include "core/result.h"

namespace lv::content {

// The canonical paths of the volumes marked as UF2 drives, first occurrence kept, in listing order.
std::vector<std::filesystem::path> canonical_uf2_drives(const RemovableDrives& drives);

// The first drive as text (bytes that are not UTF-8 replaced), or nothing.
std::optional<std::string> find_uf2_drive(const RemovableDrives& drives);

// Checks the hash, the image and the drive, then writes the image as "firmware.uf2" and syncs it.
// Nothing is written unless every check passes.
Result<void> write_uf2_to_drive(const RemovableDrives& drives, std::string_view drive,
                                std::span<const std::uint8_t> data, std::string_view sha256);

}  // namespace lv::content
