#pragma once
// Files the user downloads from our pages: the folder they go to and a name that never replaces a
// file already there.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lv::shell {

// The user's download folder (core's `downloads_folder`), or the error text when there is none.
Result<std::filesystem::path> user_download_folder();

// The last path component of a page's suggested name, with control characters replaced; never
// empty, ".", ".." or hidden.
std::string safe_download_name(std::string_view suggested);

// Creates an empty file for the download, exclusively: "name.ext", else "name (1).ext", and so on.
// The folder is created when missing.
Result<std::filesystem::path> reserve_download_file(const std::filesystem::path& folder, std::string_view suggested);

}  // namespace lv::shell
