#pragma once
// The remote layer-preset index and preset files: unsigned texts, read as UTF-8 and passed on unparsed.
#include <string>
#include <string_view>

#include "content/preset_checks.h"
#include "content/store_source.h"
#include "core/result.h"

namespace lv::content {

inline constexpr const char* kPresetIndexKey = "Lumivorne/layers/index.json";
inline constexpr std::size_t kPresetLimit = 2'097'152;

Result<std::string> fetch_layer_preset_index_blocking(const StoreSource& store);

// `file` is a name beside the index; it must pass the key rule and end in ".json".
Result<std::string> fetch_layer_preset_blocking(const StoreSource& store, std::string_view file);

}  // namespace lv::content
