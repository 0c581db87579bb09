/*
 * Stamps, escapes and writes log lines to a descriptor, holding one mutex from the size check to
 * the write so that no other thread's line falls between a cut and its restart note.
 */
#include "monitor_program/program_log.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <mutex>

#include "monitor_program/text.h"

namespace lv::monitor_program {
namespace {

std::mutex log_mutex;

}  // namespace

void write_log_line(int fd, std::string_view text, long long limit) {
  std::lock_guard lock(log_mutex);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= limit) {
    // Opened for appending by the start script: after the cut the next write lands at the new end.
    if (::ftruncate(fd, 0) == 0) {
      const std::string note = fmt::format("{} log restarted at {} bytes\n", iso_utc(std::time(nullptr)), limit);
      [[maybe_unused]] auto n = ::write(fd, note.data(), note.size());
    }
  }
  std::string line = fmt::format("{} {}\n", iso_utc(std::time(nullptr)), escape_controls(text));
  // At the default limit of 1048576 a line is cut to 262144 bytes plus the newline. The size test
  // ran before this write, so a file can end past the limit by up to about that much.
  if (static_cast<long long>(line.size()) > limit / 4)
    line = line.substr(0, static_cast<std::size_t>(limit / 4)) + "\n";
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
}

void log_info(std::string_view text) { write_log_line(STDOUT_FILENO, text); }
void log_error(std::string_view text) { write_log_line(STDERR_FILENO, text); }

}  // namespace lv::monitor_program
