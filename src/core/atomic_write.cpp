#include "core/atomic_write.h"

#include "core/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lv {
namespace {

Result<void> system_error(int err) { return Result<void>::failure(std::strerror(err)); }

}  // namespace

std::filesystem::path atomic_write_temp_path(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  return temp;
}

Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes) {
  if (!path.has_parent_path() || !path.has_filename())
    return Result<void>::failure("not a file path in a folder: " + path.string());
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Result<void>::failure(ec.message());
  const auto temp = atomic_write_temp_path(path);
  ::unlink(temp.c_str());  // a left-over from an interrupted write
  // The rename must not become visible before the data it names.
  if (auto written = write_file(temp, bytes, WriteMode::Truncate, true); !written.ok()) return written;
  // rename() replaces the target in one step, so the old file stays whole until then.
  if (::rename(temp.c_str(), path.c_str()) != 0) return system_error(errno);
  return Result<void>::success();
}

}  // namespace lv
