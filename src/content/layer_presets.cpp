/*
 * Downloads the preset index or one named preset through the shared blocking GET and converts the
 * bytes with preset_text, handing on the first failure unchanged.
 */
#include "content/layer_presets.h"

#include "content/http_get.h"

namespace lv::content {
namespace {

Result<std::string> fetch_text(const StoreSource& store, std::string_view key) {
  auto bytes = http_get_fixed_blocking(key, kPresetLimit, store);
  if (!bytes.ok()) return failure_of<std::string>(bytes);
  return preset_text(bytes.value());
}

}  // namespace

Result<std::string> fetch_layer_preset_index_blocking(const StoreSource& store) {
  return fetch_text(store, kPresetIndexKey);
}

Result<std::string> fetch_layer_preset_blocking(const StoreSource& store, std::string_view file) {
  // Checked before the name is joined to the folder prefix, so a refused name causes no request.
  if (auto valid = check_preset_file_name(file); !valid.ok()) return failure_of<std::string>(valid);
  return fetch_text(store, "Lumivorne/layers/" + std::string(file));
}

}  // namespace lv::content
