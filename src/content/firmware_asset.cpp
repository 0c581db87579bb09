/*
 * Downloads one of two known firmware images and hands its bytes back only once they match the
 * given hash.
 */
#include "content/firmware_asset.h"

#include "content/http_get.h"
#include "content/object_key.h"
#include "content/verify_bytes.h"

namespace lv::content {

Result<Bytes> download_firmware_asset_blocking(const StoreSource& store, std::string_view name,
                                               std::string_view sha256) {
  if (auto valid = validate_oss_key(name, kFirmwareNameMax); !valid.ok()) return failure_of<Bytes>(valid);
  if (name != kResetImage && name != kMainImage) return Result<Bytes>::failure("Firmware asset is not allowlisted");
  // The name is one of the two constants by now, so the key can only be "Lumivorne/fw/" followed
  // by one of them.
  auto image = http_get_fixed_blocking("Lumivorne/fw/" + std::string(name), kFirmwareImageLimit, store);
  if (!image.ok()) return image;
  if (auto verified = verify_bytes(image.value(), sha256); !verified.ok()) return failure_of<Bytes>(verified);
  return image;
}

}  // namespace lv::content
