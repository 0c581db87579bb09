#pragma once
// The application's resource folder: the one that holds "resources/…" (the monitor program's bundle).
// In the build tree it sits beside the executable; after `cmake --install` it is <prefix>/share/lumivorne-studio.
#include <filesystem>
#include <optional>
#include <string>

namespace lv::shell {

// The first candidate that holds a "resources" folder: the executable's own folder, then
// "../share/lumivorne-studio" beside it, then the install prefix's "share/lumivorne-studio".
std::optional<std::filesystem::path> resolve_resource_folder(const std::filesystem::path& executable,
                                                             const std::filesystem::path& install_prefix);

// For this process; nothing, with the reason in `error`, when no candidate holds the resources.
std::optional<std::filesystem::path> resource_folder(std::string& error);

}  // namespace lv::shell
