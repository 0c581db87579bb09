#pragma once
// Writing a whole text to a file in one call, with the system's error text on failure.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace lv {

enum class WriteMode { Truncate, Append };

// Writes every byte to an open descriptor; the system's error text on failure.
Result<void> write_all(int fd, std::string_view bytes);

// Opens (creating with mode 0666 before the file-creation mask), writes every byte, optionally waits for
// the disk, closes; the system's error text on failure.
Result<void> write_file(const std::filesystem::path& path, std::string_view bytes, WriteMode mode, bool sync = false);

}  // namespace lv
