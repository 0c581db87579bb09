#pragma once
// Firmware images from the store: only the allow-listed names, each checked against its manifest hash.
#include <string_view>

#include "content/store_source.h"
#include "core/json_args.h"
#include "core/result.h"

namespace lv::content {

inline constexpr std::size_t kFirmwareNameMax = 128;
inline constexpr std::size_t kFirmwareImageLimit = 8'388'608;

inline constexpr std::string_view kResetImage = "settings_reset-nrfmicro_13-fw.uf2";
inline constexpr std::string_view kMainImage = "quorin_ac-nrfmicro_13-fw.uf2";

// Key rule, then allow-list (no network for a refused name), then the download, then the hash.
Result<Bytes> download_firmware_asset_blocking(const StoreSource& store, std::string_view name,
                                               std::string_view sha256);

}  // namespace lv::content
