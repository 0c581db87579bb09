#include "monitor/monitor_dir.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lv::monitor {
namespace {

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

long long unix_seconds() {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : secs;
}

}  // namespace

std::filesystem::path monitor_dir() {
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = (home && valid_utf8(home)) ? std::filesystem::path(home) : ".";
  return base / "LumivorneStudio" / "monitor";
}

void log_install(std::string_view level, std::string_view message) {
  const auto dir = monitor_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return;
  const auto file = dir / kInstallLog;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::string line = fmt::format("[{}] [{}] {}\n", unix_seconds(), level, message);
  [[maybe_unused]] const auto n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

std::vector<std::string> package_missing_files() {
  const auto dir = monitor_dir();
  std::vector<std::string> missing;
  for (auto name : kPackageFiles) {
    struct stat st {};
    if (::stat((dir / name).c_str(), &st) != 0) missing.emplace_back(name);
  }
  return missing;
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  std::string text = out.str();
  return valid_utf8(text) ? text : std::string();
}

std::string trim(std::string_view s) {
  const auto ws = " \t\r\n\v\f";
  const auto begin = s.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(ws);
  return std::string(s.substr(begin, end - begin + 1));
}

bool local_monitor_current() {
  return trim(read_text_file(monitor_dir() / kVersionFile)) == kVersionTag && package_missing_files().empty();
}

}  // namespace lv::monitor
