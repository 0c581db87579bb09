#pragma once
// Writing a zip archive from files on disk, entries in the order given.
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace lv {

struct ZipEntry {
  std::string name;  // the entry's name inside the archive
  std::filesystem::path source;
};

// Writes the archive under a temporary name and moves it into place; the error text on failure,
// when no archive of that name is left behind.
Result<void> write_zip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries);

}  // namespace lv
