#pragma once
// Writing a whole text to a file in one call, with the system's error text on failure.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

enum class WriteMode { Truncate, Append };

// Writes every byte to an open descriptor. Empty on success, else the system's error text.
std::optional<std::string> write_all(int fd, std::string_view bytes);

// Opens (creating with mode 0666 before the file-creation mask), writes every byte, optionally waits for
// the disk, closes. Empty on success, else the system's error text.
std::optional<std::string> write_file(const std::filesystem::path& path, std::string_view bytes, WriteMode mode,
                                      bool sync = false);

}  // namespace lv
