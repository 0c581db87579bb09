#pragma once
// Replaces a file so that readers see the old content or the new, never half of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

// Writes `bytes` to "<path>.tmp", flushes it and renames it over `path`; the parent folders are
// created. Answers nothing on success, else the error text ("invalid monitor file path" when `path`
// has no parent folder).
std::optional<std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes);

// The temporary name `atomic_write` uses for `path`: its whole name followed by ".tmp".
std::filesystem::path atomic_write_temp_path(const std::filesystem::path& path);

}  // namespace lv
