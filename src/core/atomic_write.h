#pragma once
// Replaces a file so that readers see the old content or the new, never half of it.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv {

// Writes `bytes` to "<path>.tmp", flushes it and renames it over `path`; the parent folders are
// created. Fails with the system's words, or "not a file path in a folder: <path>".
Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes);

// The temporary name `atomic_write` uses for `path`: its whole name followed by ".tmp".
std::filesystem::path atomic_write_temp_path(const std::filesystem::path& path);

}  // namespace lv
