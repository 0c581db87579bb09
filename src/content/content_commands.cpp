#include "content/content_commands.h"

#include "content/firmware_asset.h"
#include "content/layer_presets.h"
#include "content/signed_manifest.h"

namespace lv {
namespace content {
namespace {

template <class T>
Answer to_answer(Result<T>& result) {
  if (!result.ok()) return Answer::error(result.error());
  return Answer::success(json(std::move(result.value())));
}

// The bodies are plain coroutines so their state lives in the coroutine frame, not in a lambda.
asio::awaitable<Answer> fetch_manifest(CommandCall& call, StoreFor store_for, const char* manifest_key,
                                       const char* signature_key) {
  AppContext& app = call.app;
  auto fetch = [&] {
    return fetch_signed_manifest_blocking(store_for(app.config), app.config.manifest_public_key, manifest_key,
                                          signature_key);
  };
  auto text = co_await app.runtime.run_blocking(fetch);
  co_return to_answer(text);
}

asio::awaitable<Answer> download_firmware_asset(CommandCall& call, StoreFor store_for) {
  AppContext& app = call.app;
  const std::string name = call.args.at("name").get<std::string>();
  const std::string sha256 = call.args.at("sha256").get<std::string>();
  auto download = [&] { return download_firmware_asset_blocking(store_for(app.config), name, sha256); };
  auto image = co_await app.runtime.run_blocking(download);
  co_return to_answer(image);
}

asio::awaitable<Answer> fetch_layer_preset_index(CommandCall& call, StoreFor store_for) {
  AppContext& app = call.app;
  auto fetch = [&] { return fetch_layer_preset_index_blocking(store_for(app.config)); };
  auto text = co_await app.runtime.run_blocking(fetch);
  co_return to_answer(text);
}

asio::awaitable<Answer> fetch_layer_preset(CommandCall& call, StoreFor store_for) {
  AppContext& app = call.app;
  const std::string file = call.args.at("file").get<std::string>();
  auto fetch = [&] { return fetch_layer_preset_blocking(store_for(app.config), file); };
  auto text = co_await app.runtime.run_blocking(fetch);
  co_return to_answer(text);
}

}  // namespace

void install_content_commands(CommandTable& table, StoreFor store_for) {
  table.set_async("fetch_app_manifest", [store_for](CommandCall& call) {
    return fetch_manifest(call, store_for, kAppManifestKey, kAppSignatureKey);
  });
  table.set_async("fetch_firmware_manifest", [store_for](CommandCall& call) {
    return fetch_manifest(call, store_for, kFirmwareManifestKey, kFirmwareSignatureKey);
  });
  table.set_async("download_firmware_asset",
                  [store_for](CommandCall& call) { return download_firmware_asset(call, store_for); });
  table.set_async("fetch_layer_preset_index",
                  [store_for](CommandCall& call) { return fetch_layer_preset_index(call, store_for); });
  table.set_async("fetch_layer_preset", [store_for](CommandCall& call) { return fetch_layer_preset(call, store_for); });
}

}  // namespace content

void install_content_commands(CommandTable& table) { content::install_content_commands(table, content::production_store); }

}  // namespace lv
