/*
 * Packs the monitor's files into a zip by way of a short-lived staging folder.
 * export_diagnostics_at makes sure the folders exist, copies what it can into stage-<secs>, adds a
 * generated system-info.txt, zips the list of staged entries and removes the stage whatever the
 * outcome. A source that is absent or cannot be staged is left out, while a failure to make a
 * folder or write the zip ends the export with an error. The tallies file is rewritten on the way,
 * not copied.
 */
#include "monitor/diagnostics.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <array>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/bounded_json.h"
#include "core/file_write.h"
#include "core/log_file.h"
#include "core/utf8_check.h"
#include "core/zip_archive.h"
#include "monitor/monitor_dir.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDailyFile = "daily.json";
// Gathered in this order, each only when present.
constexpr std::array<std::string_view, 7> kGathered = {"monitor.log",      "monitor.err.log", "version.txt",
                                                       "harness_mode.txt", "daily.json",      "daily_history.json",
                                                       "ble_commands.txt"};
constexpr std::string_view kSystemInfo = "system-info.txt";

bool write_text(const fs::path& path, std::string_view text) {
  return write_file(path, text, WriteMode::Truncate).ok();
}

// The tallies without the per-thread details; nothing when the file is not readable JSON or is nested
// deeper than the application reads.
std::optional<std::string> reduced_daily(const fs::path& path) {
  // Empty also stands for a file that is not UTF-8, so such a tallies file ends here just as a
  // missing one does.
  const std::string text = read_text_file(path);
  if (text.empty()) return std::nullopt;
  auto parsed = parse_bounded_json(text);
  if (!parsed.value) return std::nullopt;
  auto& value = *parsed.value;
  if (value.is_object()) {
    // Only the top level is stripped. For example {"total":3,"threads":[…]} becomes an object
    // holding total alone, and a key of the same name deeper down stays.
    value.erase("threads");
    value.erase("wb_threads");
  }
  return value.dump(2);  // object keys come out byte-wise sorted
}

// Copies one gathered file into the staging folder; answers whether it is there now.
bool stage_file(std::string_view name, const fs::path& from, const fs::path& stage) {
  // The tallies never go in raw: when they cannot be reduced the file is left out, because a plain
  // copy would carry the per-thread details along.
  if (name == kDailyFile) {
    const auto reduced = reduced_daily(from);
    return reduced && write_text(stage / name, *reduced);
  }
  std::error_code ec;
  fs::copy_file(from, stage / name, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string system_info(long long secs, const fs::path& dir) {
  std::string text = fmt::format("Lumivorne monitor diagnostics\ngenerated_epoch: {}\nmonitor_dir: {}\n", secs,
                                 utf8_lossy(dir.string()));
  const std::string description(trim_unicode_white_space(linux_system_description()));
  if (!description.empty()) text += description + "\n";
  return text;
}

// The value of one os-release line, its quotes and backslash escapes undone.
std::string os_release_value(std::string_view raw) {
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    const char quote = raw.front();
    raw = raw.substr(1, raw.size() - 2);
    // Inside single quotes a backslash is an ordinary character, so this text skips the escape
    // loop below.
    if (quote == '\'') return std::string(raw);
  }
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Steps onto the escaped character and keeps that one: "A \"B\"" gives A "B". A backslash at
    // the very end has nothing to escape and is kept.
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    value += raw[i];
  }
  return value;
}

}  // namespace

std::string linux_system_description(const fs::path& os_release) {
  std::string text;
  std::ifstream in(os_release);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("PRETTY_NAME=")) {
      // 12 is the length of "PRETTY_NAME=". Only the first such line counts, even when its value
      // is empty.
      const std::string name = os_release_value(line.substr(12));
      if (!name.empty()) text += "PRETTY_NAME: " + name + "\n";
      break;
    }
  struct utsname u {};
  if (::uname(&u) == 0) text += fmt::format("uname: {} {} {}\n", u.sysname, u.release, u.machine);
  return std::string(trim_unicode_white_space(text));
}

Result<std::string> monitor_export_diagnostics_blocking() { return export_diagnostics_at(unix_seconds()); }

Result<std::string> export_diagnostics_at(long long secs) {
  using R = Result<std::string>;
  const fs::path dir = monitor_dir();
  const fs::path diagnostics = dir / kDiagnosticsFolder;
  if (auto made = make_monitor_dir(); !made.ok()) return R::failure(made.error());
  std::error_code ec;
  fs::create_directories(diagnostics, ec);
  if (ec) return R::failure(ec.message());
  const fs::path stage = diagnostics / fmt::format("stage-{}", secs);
  std::error_code ignored;
  // A stage left under the same second is cleared first, otherwise its old files would stay in the
  // folder.
  fs::remove_all(stage, ignored);
  fs::create_directory(stage, ec);
  if (ec) return R::failure(ec.message());

  std::vector<ZipEntry> staged;
  for (auto name : kGathered) {
    const fs::path from = dir / name;
    // The entry is listed only after its copy succeeded, so the zip is never asked for a file that
    // did not reach the stage.
    if (has_metadata(from) && stage_file(name, from, stage)) staged.push_back({std::string(name), stage / name});
  }
  if (write_text(stage / kSystemInfo, system_info(secs, dir)))
    staged.push_back({std::string(kSystemInfo), stage / kSystemInfo});

  const fs::path archive = diagnostics / fmt::format("lumivorne-monitor-diag-{}.zip", secs);
  fs::remove(archive, ignored);
  const auto zipped = write_zip(archive, staged);
  fs::remove_all(stage, ignored);
  if (!zipped.ok()) {
    // The real cause goes to standard error only; the caller gets the fixed text below.
    std::cerr << "diagnostics archive failed: " << zipped.error() << "\n";
    return R::failure("压缩诊断包失败（zip 命令不可用）");
  }
  return R::success(utf8_lossy(archive.string()));
}

}  // namespace lv::monitor
