#include "core/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/file_write.h"

namespace lv {
namespace {

std::string system_error_text(int err) { return std::strerror(err); }

// The process's file-creation mask, read without changing it (umask() would race other threads).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// What the replacement gets: the target's own bits when it is a regular file, else a new file's.
mode_t mode_for(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~current_umask();
}

// Fills and flushes the temporary file; the rename must not become visible before the data it names.
Result<void> fill(int fd, std::string_view bytes, mode_t mode) {
  if (::fchmod(fd, mode) != 0) return Result<void>::failure(system_error_text(errno));
  if (auto written = write_all(fd, bytes); !written.ok()) return written;
  if (::fsync(fd) != 0) return Result<void>::failure(system_error_text(errno));
  return Result<void>::success();
}

// Makes the rename itself durable.
Result<void> sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result<void>::failure(system_error_text(errno));
  const int synced = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  return synced == 0 ? Result<void>::success() : Result<void>::failure(system_error_text(err));
}

}  // namespace

Result<void> atomic_write(const std::filesystem::path& path, std::string_view bytes) {
  if (!path.has_parent_path() || !path.has_filename()) return Result<void>::failure(std::string(kInvalidFilePath));
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Result<void>::failure(ec.message());
  // A name of its own for every write, so that concurrent writers never share a temporary file.
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Result<void>::failure(system_error_text(errno));
  auto written = fill(fd, bytes, mode_for(path));
  if (::close(fd) != 0 && written.ok()) written = Result<void>::failure(system_error_text(errno));
  // rename() replaces the target (or a link at it) in one step, so the old file stays whole until then.
  if (written.ok() && ::rename(temp.c_str(), path.c_str()) != 0)
    written = Result<void>::failure(system_error_text(errno));
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return written;
  }
  return sync_folder(path.parent_path());
}

}  // namespace lv
