#include "monitor/monitor_dir.h"

#include "core/atomic_write.h"
#include "core/log_file.h"
#include "core/utf8_check.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lv::monitor {

std::filesystem::path monitor_dir() {
  return folder_from_env("HOME") / "LumivorneStudio" / "monitor";
}

void log_install(std::string_view level, std::string_view message) {
  append_log_line(monitor_dir() / kInstallLog, fmt::format("[{}] {}", level, message));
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

Result<void> write_monitor_file(const std::filesystem::path& path, std::string_view bytes) {
  if (!path.has_parent_path() || !path.has_filename()) return Result<void>::failure("invalid monitor file path");
  return atomic_write(path, bytes);
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  std::string text = out.str();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return validate_utf8(bytes).ok() ? text : std::string();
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
