#pragma once
// Replaces a file so that readers see the old content or the new, never half of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

// Writes `bytes` to a temporary file of its own in the target's folder, flushes it and the folder,
// and renames it over `path`; the parent folders are created. The target keeps its permission bits;
// a link at the target is replaced, never followed. Answers nothing on success, else the error text
// ("invalid monitor file path" when `path` has no parent folder); a failure leaves no temporary file.
std::optional<std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lv
