#include "monitor_program/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace lv::monitor_program {
namespace {

constexpr std::array<std::string_view, 5> kOwnFiles = {"monitor_state.journal", "daily.json", "daily_history.json",
                                                       "monitor.log", "monitor.err.log"};

// Only the user's own regular file is changed: a link or someone else's file is left as it is.
void close_to_others(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 0700);
}

}  // namespace

void keep_files_private(const std::filesystem::path& folder) {
  ::umask(077);
  close_to_others(STDOUT_FILENO);
  close_to_others(STDERR_FILENO);
  for (auto name : kOwnFiles) {
    const int fd = ::open((folder / name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    close_to_others(fd);
    ::close(fd);
  }
}

}  // namespace lv::monitor_program
