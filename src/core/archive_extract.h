#pragma once
// Unpacking a downloaded archive (tar, compressed or not) into a folder, refusing every entry that
// would land outside it.
#include <filesystem>

#include "core/result.h"

namespace lv {

// Extracts every entry of `archive` below `target` (which must exist). Absolute names, ".." parts,
// links that point outside `target` (also when read through another link of the archive) and entries other than files,
// folders and links are refused. The error text on the first refusal or failure; what was extracted up to then stays.
Result<void> extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target);

}  // namespace lv
