#include "core/atomic_write.h"

#include "core/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lv {
namespace {

std::string system_error_text(int err) { return std::strerror(err); }

}  // namespace

std::filesystem::path atomic_write_temp_path(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  return temp;
}

std::optional<std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes) {
  if (!path.has_parent_path() || !path.has_filename()) return std::string("invalid monitor file path");
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return ec.message();
  const auto temp = atomic_write_temp_path(path);
  ::unlink(temp.c_str());  // a left-over from an interrupted write
  // The rename must not become visible before the data it names.
  if (auto err = write_file(temp, bytes, WriteMode::Truncate, true)) return err;
  // rename() replaces the target in one step, so the old file stays whole until then.
  if (::rename(temp.c_str(), path.c_str()) != 0) return system_error_text(errno);
  return std::nullopt;
}

}  // namespace lv
