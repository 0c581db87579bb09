/*
 * Puts a whole text on disk through POSIX calls: write_file opens a descriptor, hands it to
 * write_all, optionally syncs it and closes it on every path after the open.
 */
#include "core/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lv {
namespace {

// The error number arrives by value because close may overwrite errno before the text is built.
Result<void> closing_with_error(int fd, int err) {
  ::close(fd);
  return Result<void>::failure(std::strerror(err));
}

}  // namespace

Result<void> write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so EIO stands in and the loop cannot spin.
    if (n <= 0) return Result<void>::failure(std::strerror(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  return Result<void>::success();
}

Result<void> write_file(const std::filesystem::path& path, std::string_view bytes, WriteMode mode, bool sync) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::Append ? O_APPEND : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return Result<void>::failure(std::strerror(errno));
  if (auto written = write_all(fd, bytes); !written.ok()) {
    ::close(fd);
    return written;
  }
  if (sync && ::fsync(fd) != 0) return closing_with_error(fd, errno);
  if (::close(fd) != 0) return Result<void>::failure(std::strerror(errno));
  return Result<void>::success();
}

}  // namespace lv
