#include "content/layer_presets.h"

#include "content/http_get.h"
#include "content/object_key.h"
#include "core/utf8_check.h"

namespace lv::content {
namespace {

Result<std::string> fetch_text(const StoreSource& store, std::string_view key) {
  auto bytes = http_get_fixed_blocking(key, kPresetLimit, store);
  if (!bytes.ok()) return failure_of<std::string>(bytes);
  if (auto text = validate_utf8(bytes.value()); !text.ok()) return failure_of<std::string>(text);
  return Result<std::string>::success(std::string(bytes.value().begin(), bytes.value().end()));
}

}  // namespace

Result<std::string> fetch_layer_preset_index_blocking(const StoreSource& store) {
  return fetch_text(store, kPresetIndexKey);
}

Result<std::string> fetch_layer_preset_blocking(const StoreSource& store, std::string_view file) {
  if (auto valid = validate_oss_key(file, kPresetFileMax); !valid.ok()) return failure_of<std::string>(valid);
  if (!file.ends_with(".json")) return Result<std::string>::failure("Preset file must be JSON");
  return fetch_text(store, "Lumivorne/layers/" + std::string(file));
}

}  // namespace lv::content
