#pragma once
// Manifests published beside a detached Ed25519 signature; only verified text leaves this layer.
#include <span>
#include <string>
#include <string_view>

#include "content/manifest_signature.h"
#include "content/store_source.h"
#include "core/result.h"
#include "core/runtime.h"

namespace lv::content {

inline constexpr std::size_t kManifestLimit = 2'097'152;
inline constexpr std::size_t kSignatureLimit = 1'024;

inline constexpr const char* kAppManifestKey = "Lumivorne/app/latest.json";
inline constexpr const char* kAppSignatureKey = "Lumivorne/app/latest.json.sig";
inline constexpr const char* kFirmwareManifestKey = "Lumivorne/fw/latest.json";
inline constexpr const char* kFirmwareSignatureKey = "Lumivorne/fw/latest.json.sig";

// Both objects, the signature check, then the manifest as UTF-8 text, unchanged.
Result<std::string> fetch_signed_manifest_blocking(const StoreSource& store, std::string_view public_key,
                                                   std::string_view manifest_key, std::string_view signature_key);

asio::awaitable<Result<std::string>> fetch_signed_manifest(Runtime& runtime, StoreSource store, std::string public_key,
                                                           std::string manifest_key, std::string signature_key);

}  // namespace lv::content
