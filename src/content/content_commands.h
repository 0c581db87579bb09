#pragma once
// The content commands: signed manifests, firmware images and layer presets.
#include <functional>

#include "app/command_table.h"
#include "content/store_source.h"

namespace lv {

// The product's commands: the build's store host, manifest key and compiled-in roots.
void install_content_commands(CommandTable& table);

namespace content {

// Picks the store for one call from the application's configuration.
using StoreFor = std::function<StoreSource(const AppConfig&)>;

// The same commands reading from the store that `store_for` names (a loopback store in tests).
void install_content_commands(CommandTable& table, StoreFor store_for);

}  // namespace content
}  // namespace lv
