#include "core/log_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "core/utf8_check.h"

namespace lv {

long long unix_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : secs;
}

void append_log_line(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string line = fmt::format("[{}] {}\n", unix_seconds(), text);
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::filesystem::path folder_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return ".";
  const std::string_view v(value);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
  return validate_utf8(bytes).ok() ? std::filesystem::path(v) : std::filesystem::path(".");
}

}  // namespace lv
