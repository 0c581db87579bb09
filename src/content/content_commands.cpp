/*
 * Turns content commands into blocking store calls that run off the calling coroutine. Each
 * command body copies the service's settings, reads its arguments, awaits the work through the
 * runtime's `run_blocking` and converts the result into an answer. The settings are the only state
 * shared here, and a mutex guards them.
 */
#include "content/content_service.h"
#include "content/firmware_asset.h"
#include "content/layer_presets.h"
#include "content/signed_manifest.h"

namespace lv::content {
namespace {

// Takes the result by non-const reference because the value is moved out into the JSON; the caller
// must not use it afterwards.
template <class T>
Answer to_answer(Result<T>& result) {
  if (!result.ok()) return Answer::error(result.error());
  return Answer::success(json(std::move(result.value())));
}

// The bodies are plain coroutines so their state lives in the coroutine frame, not in a lambda.
asio::awaitable<Answer> fetch_manifest(ContentService& service, const char* manifest_key, const char* signature_key) {
  // A copy of its own, so a `set_settings` during the fetch affects later commands but not this
  // one.
  const ContentSettings settings = service.settings();
  auto fetch = [&] {
    // Only the two key pointers are kept in the coroutine, not their text, so the text must
    // outlive the fetch.
    return fetch_signed_manifest_blocking(settings.store, settings.manifest_public_key, manifest_key, signature_key);
  };
  auto text = co_await service.runtime().run_blocking(fetch);
  co_return to_answer(text);
}

asio::awaitable<Answer> download_firmware_asset(ContentService& service, CommandCall& call) {
  const ContentSettings settings = service.settings();
  // `at` and `get` throw when an argument is missing or is not a string, so a malformed call ends
  // before any download starts.
  const std::string name = call.args.at("name").get<std::string>();
  const std::string sha256 = call.args.at("sha256").get<std::string>();
  auto download = [&] { return download_firmware_asset_blocking(settings.store, name, sha256); };
  auto image = co_await service.runtime().run_blocking(download);
  co_return to_answer(image);
}

asio::awaitable<Answer> fetch_layer_preset_index(ContentService& service) {
  const ContentSettings settings = service.settings();
  auto fetch = [&] { return fetch_layer_preset_index_blocking(settings.store); };
  auto text = co_await service.runtime().run_blocking(fetch);
  co_return to_answer(text);
}

asio::awaitable<Answer> fetch_layer_preset(ContentService& service, CommandCall& call) {
  const ContentSettings settings = service.settings();
  const std::string file = call.args.at("file").get<std::string>();
  auto fetch = [&] { return fetch_layer_preset_blocking(settings.store, file); };
  auto text = co_await service.runtime().run_blocking(fetch);
  co_return to_answer(text);
}

asio::awaitable<Answer> download_installer(ContentService& service, CommandCall& call) {
  const ContentSettings settings = service.settings();
  const std::string platform = call.args.at("platform").get<std::string>();
  const std::string filename = call.args.at("filename").get<std::string>();
  const std::string sha256 = call.args.at("sha256").get<std::string>();
  // Captures by reference are enough: the strings and settings stay in the coroutine's frame while
  // it is suspended in the await below.
  auto download = [&] {
    return client_download_installer_blocking(installer_source(settings.store), platform, filename, sha256,
                                              settings.installer);
  };
  auto path = co_await service.runtime().run_blocking(download);
  co_return to_answer(path);
}

}  // namespace

// Returns a copy made while the lock is held, so callers never read the settings while they are
// being replaced.
ContentSettings ContentService::settings() const {
  std::lock_guard lock(m_);
  return settings_;
}

void ContentService::set_settings(ContentSettings settings) {
  std::lock_guard lock(m_);
  settings_ = std::move(settings);
}

// The handlers keep a reference to the service, so it must outlive the table's last call. The
// lambdas are not coroutines themselves; they only pass on the awaitable.
void install_content_commands(CommandTable& table, ContentService& service) {
  table.set_async("fetch_app_manifest",
                  [&service](CommandCall&) { return fetch_manifest(service, kAppManifestKey, kAppSignatureKey); });
  table.set_async("fetch_firmware_manifest", [&service](CommandCall&) {
    return fetch_manifest(service, kFirmwareManifestKey, kFirmwareSignatureKey);
  });
  table.set_async("download_firmware_asset",
                  [&service](CommandCall& call) { return download_firmware_asset(service, call); });
  table.set_async("fetch_layer_preset_index", [&service](CommandCall&) { return fetch_layer_preset_index(service); });
  table.set_async("fetch_layer_preset", [&service](CommandCall& call) { return fetch_layer_preset(service, call); });
  table.set_async("client_download_installer",
                  [&service](CommandCall& call) { return download_installer(service, call); });
  install_uf2_commands(table, service);
}

}  // namespace lv::content
