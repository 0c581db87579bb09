#pragma once
// Replaces a file so that readers see the old content or the new, never half of it.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace lv {

// What atomic_write answers for a path without a parent folder or a file name.
inline constexpr std::string_view kInvalidFilePath = "invalid file path";

// Writes `bytes` to a temporary file of its own in the target's folder, flushes it and the folder,
// and renames it over `path`; the parent folders are created. The target keeps its permission bits;
// a link at the target is replaced, never followed. The error text on failure (kInvalidFilePath when
// `path` has no parent folder); a failure leaves no temporary file.
Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lv
