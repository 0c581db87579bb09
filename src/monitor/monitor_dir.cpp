/*
 * Finds, creates and reads the per-user monitor folder, and decides whether the package in it is
 * current. Paths are built from monitor_dir, which throws without a home folder, so code that must
 * not throw checks home_folder first. Writes directly into the folder go through make_monitor_dir,
 * which creates it and keeps it private.
 */
#include "monitor/monitor_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/atomic_write.h"
#include "core/log_file.h"
#include "core/user_folders.h"
#include "core/utf8_check.h"

namespace lv::monitor {

std::filesystem::path monitor_dir() {
  const auto home = home_folder();
  if (!home) throw std::runtime_error(std::string(kNoHomeText));
  return *home / "LumivorneStudio" / "monitor";
}

Result<void> make_monitor_dir() {
  const std::filesystem::path dir = monitor_dir();
  std::error_code ec;
  // Only the home path above is created with default permissions; the two folders below it are
  // made one by one so that each starts at 0700.
  std::filesystem::create_directories(dir.parent_path().parent_path(), ec);
  if (ec) return Result<void>::failure(ec.message());
  for (const auto& folder : {dir.parent_path(), dir})
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Result<void>::failure(std::strerror(errno));
  struct stat st {};
  // An existing name passes mkdir's EEXIST, so this is where a plain file or a dangling link in
  // the folder's place is found.
  if (::stat(dir.c_str(), &st) != 0) return Result<void>::failure(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return Result<void>::failure(std::strerror(ENOTDIR));
  // Through a link the folder may be someone else's choice: only the user's own folder is changed.
  struct stat link {};
  const bool own_folder = ::lstat(dir.c_str(), &link) == 0 && S_ISDIR(link.st_mode) && link.st_uid == ::geteuid();
  // Any group or other bit triggers the change: 0755 & 077 is 055, so the folder is set to 0700,
  // while 0700 gives 0 and is left alone.
  if (own_folder && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return Result<void>::failure(std::strerror(errno));
  return Result<void>::success();
}

void log_install(std::string_view level, std::string_view message) {
  if (!home_folder()) return;  // never fails, and never lands in the working folder
  if (!make_monitor_dir().ok()) return;
  append_log_line(monitor_dir() / kInstallLog, fmt::format("[{}] {}", level, message));
}

std::vector<std::string> package_missing_files() {
  const auto dir = monitor_dir();
  std::vector<std::string> missing;
  for (auto name : kPackageFiles) {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as missing.
    if (::stat((dir / name).c_str(), &st) != 0) missing.emplace_back(name);
  }
  return missing;
}

Result<void> write_monitor_file(const std::filesystem::path& path, std::string_view bytes) {
  // Only a file directly in the monitor folder causes the folder to be made; for other paths the
  // parent is left as it is.
  if (path.has_parent_path() && path.parent_path() == monitor_dir())
    if (auto made = make_monitor_dir(); !made.ok()) return made;
  auto written = atomic_write(path, bytes);
  if (!written.ok() && written.error() == kInvalidFilePath) return Result<void>::failure("invalid monitor file path");
  return written;
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  // An empty file sets the failure flag on out, which does no harm: its text is still empty.
  out << in.rdbuf();
  return text_if_utf8(out.str());
}

std::string text_if_utf8(std::string bytes) {
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return validate_utf8(view).ok() ? bytes : std::string();
}

std::string trim(std::string_view s) {
  const auto ws = " \t\r\n\v\f";
  const auto begin = s.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(ws);
  // For " a b \n" begin is 1 and end is 3, so three characters, "a b", are kept.
  return std::string(s.substr(begin, end - begin + 1));
}

bool has_metadata(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool local_monitor_current() {
  // A missing or unreadable version file reads as empty text, which differs from the tag and so
  // counts as not current.
  return trim(read_text_file(monitor_dir() / kVersionFile)) == kVersionTag && package_missing_files().empty();
}

}  // namespace lv::monitor
