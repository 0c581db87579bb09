/*
 * Appends one timestamped line per call to a log, opening and closing the file each time and
 * giving up silently when a step fails.
 */
#include "core/log_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace lv {
namespace {

// O_NONBLOCK: a FIFO planted at the name fails at once instead of waiting for a reader.
constexpr int kLogOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

bool own_regular_file(int fd) {
  struct stat st {};
  // Checked on the open descriptor, so the file examined is the one written even if the name
  // changes meanwhile.
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

long long unix_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : secs;
}

void append_log_line(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return;
  const int fd = ::open(file.c_str(), kLogOpenFlags, 0666);
  if (fd < 0) return;
  if (own_regular_file(fd)) {
    // Built in full first, so one O_APPEND write carries the text and its newline together.
    const std::string line = fmt::format("[{}] {}\n", unix_seconds(), text);
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  }
  ::close(fd);
}

}  // namespace lv
