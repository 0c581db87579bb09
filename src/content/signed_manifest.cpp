/*
 * Downloads a manifest and its signature under separate size limits, checks the signature against
 * the manifest's raw bytes, and then hands those bytes back as text. Each step returns at its
 * first failure, so no text is returned without a passed signature check. The awaitable form runs
 * the same sequence through the runtime's run_blocking.
 */
#include "content/signed_manifest.h"

#include "content/http_get.h"
#include "core/utf8_check.h"

namespace lv::content {

Result<std::string> fetch_signed_manifest_blocking(const StoreSource& store, std::string_view public_key,
                                                   std::string_view manifest_key, std::string_view signature_key) {
  auto manifest = http_get_fixed_blocking(manifest_key, kManifestLimit, store);
  if (!manifest.ok()) return failure_of<std::string>(manifest);
  auto signature = http_get_fixed_blocking(signature_key, kSignatureLimit, store);
  if (!signature.ok()) return failure_of<std::string>(signature);
  if (auto verified = verify_manifest_signature(public_key, manifest.value(), signature.value()); !verified.ok())
    return failure_of<std::string>(verified);
  if (auto text = validate_utf8(manifest.value()); !text.ok()) return failure_of<std::string>(text);
  return Result<std::string>::success(std::string(as_text(manifest.value())));
}

asio::awaitable<Result<std::string>> fetch_signed_manifest(Runtime& runtime, StoreSource store, std::string public_key,
                                                           std::string manifest_key, std::string signature_key) {
  // The closure owns its strings, because the blocking function takes views that must stay valid
  // for the whole run.
  auto fetch = [store = std::move(store), public_key = std::move(public_key), manifest_key = std::move(manifest_key),
                signature_key = std::move(signature_key)] {
    return fetch_signed_manifest_blocking(store, public_key, manifest_key, signature_key);
  };
  co_return co_await runtime.run_blocking(fetch);
}

}  // namespace lv::content
