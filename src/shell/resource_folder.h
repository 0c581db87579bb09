#pragma once
// The application's resource folder: the one that holds "resources/…" (the monitor program's bundle).
// In the build tree it sits beside the executable; after `cmake --install` it is <prefix>/share/lumivorne-studio.
#include <filesystem>
#include <optional>

#include "core/result.h"

namespace lv::shell {

// The first candidate that holds a "resources" folder: the executable's own folder, then
// "../share/lumivorne-studio" beside it, then the install prefix's "share/lumivorne-studio".
std::optional<std::filesystem::path> resolve_resource_folder(const std::filesystem::path& executable,
                                                             const std::filesystem::path& install_prefix);

// For this process; the reason when no candidate holds the resources.
Result<std::filesystem::path> resource_folder();

}  // namespace lv::shell
