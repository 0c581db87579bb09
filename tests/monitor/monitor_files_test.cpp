// The monitor folder, the package check, the mode word and the install log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../device/device_harness.h"
#include "core/atomic_write.h"
#include "monitor/monitor_dir.h"
#include "monitor/monitor_status.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Checks the monitor folder's helpers against real files: where the folder lies, its permission
// bits, which package files are missing, how the mode file is read, and what a write or a log line
// leaves behind. The tests set up a TempEnvironment before they ask for monitor_dir(), since the
// folder is found below that environment's root. write_package lays out a package with chosen
// gaps, and slurp reads a written file back byte for byte.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Names in `skip` are left out. The version file gets a line end on purpose, so the tests see how
// it is treated.
void write_package(const fs::path& dir, const std::vector<std::string_view>& skip = {}) {
  fs::create_directories(dir);
  for (auto name : monitor::kPackageFiles)
    if (std::find(skip.begin(), skip.end(), name) == skip.end())
      std::ofstream(dir / name) << (name == monitor::kVersionFile ? "builtin-1.1.5\n" : "x");
}

TEST(MonitorFiles, FolderFollowsHome) {
  test::TempEnvironment env;
  EXPECT_EQ(monitor::monitor_dir(), env.root / "LumivorneStudio" / "monitor");
}

TEST(MonitorFiles, FolderIsTheUsersAlone) {
  const auto mode_of = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions()); };
  {
    test::TempEnvironment env;
    monitor::log_install("INFO", "first line");
    EXPECT_EQ(mode_of(monitor::monitor_dir()), 0700);
    EXPECT_EQ(mode_of(monitor::monitor_dir().parent_path()), 0700);
  }
  {
    // Left open by an older version: closed when the application next writes there.
    test::TempEnvironment env;
    fs::create_directories(monitor::monitor_dir());
    // Set outright, because the mode that create_directories gives depends on the umask.
    fs::permissions(monitor::monitor_dir(), fs::perms(0755), fs::perm_options::replace);
    ASSERT_TRUE(monitor::write_monitor_file(monitor::monitor_dir() / "harness_map.json", "{}").ok());
    EXPECT_EQ(mode_of(monitor::monitor_dir()), 0700);
  }
}

TEST(MonitorFiles, MissingPackageFilesInOrder) {
  struct Case {
    std::vector<std::string_view> skip;
    std::vector<std::string> missing;
  };
  // The last case skips the files in a different order from the one it expects, so the answer must
  // follow the package's own order.
  const std::vector<Case> cases = {
      {{}, {}},
      {{"version.txt"}, {"version.txt"}},
      {{"uninstall_launchagent.sh", "version.txt", "lumivorne-monitor", "install_launchagent.sh"},
       {"version.txt", "lumivorne-monitor", "install_launchagent.sh", "uninstall_launchagent.sh"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case; files left from the case before would fill the gaps.
    test::TempEnvironment env;
    write_package(monitor::monitor_dir(), c.skip);
    EXPECT_EQ(monitor::package_missing_files(), c.missing);
    test::DeviceHarness h;
    const auto s = h.monitor_service.status();
    EXPECT_EQ(s.installed, c.missing.empty());
    EXPECT_EQ(s.version, c.missing.empty() ? "builtin-1.1.5\n" : "");  // kept with its line end
    // A complete package counts as current although its version text ends in a line end, so the
    // comparison has to tolerate that.
    EXPECT_EQ(monitor::local_monitor_current(), c.missing.empty());
    EXPECT_EQ(h.call("monitor_check_integrity").value,
              (ordered_json{{"ok", c.missing.empty()}, {"missing", c.missing}, {"modified", json::array()}}));
  }
}

TEST(MonitorFiles, ModeWord) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" Claude\n", "claude"}, {"qwen", "codex"}, {"", "codex"}, {"WORKBUDDY", "workbuddy"}, {"off", "off"}};
  test::TempEnvironment env;
  fs::create_directories(monitor::monitor_dir());
  EXPECT_EQ(monitor::current_mode(), "codex");  // no file
  for (const auto& [content, mode] : cases) {
    // Opening truncates the file, and the temporary stream closes at the end of the statement,
    // before current_mode() reads it.
    std::ofstream(monitor::monitor_dir() / "harness_mode.txt") << content;
    EXPECT_EQ(monitor::current_mode(), mode) << content;
  }
}

TEST(MonitorFiles, WritesWithoutAFolderAreAnInvalidMonitorFilePath) {
  test::TempEnvironment env;
  // The first path has no parent folder, the second ends in a slash and so has no file name.
  for (const fs::path& path : {fs::path("harness_map.json"), env.root / "folder" / ""}) {
    const auto refused = monitor::write_monitor_file(path, "x");
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error(), "invalid monitor file path") << path;
  }
  // Every other failure keeps the system's text.
  const fs::path blocked = env.root / "file-not-folder";
  // A plain file where a folder is needed makes the system itself refuse the write.
  std::ofstream(blocked) << "x";
  const auto failed = monitor::write_monitor_file(blocked / "harness_map.json", "x");
  const auto from_core = atomic_write(blocked / "harness_map.json", "x");
  ASSERT_FALSE(failed.ok());
  ASSERT_FALSE(from_core.ok());
  EXPECT_EQ(failed.error(), from_core.error());
  EXPECT_NE(failed.error(), "invalid monitor file path");
  // Nothing has created the monitor folder in this test, so the write must create it.
  ASSERT_TRUE(monitor::write_monitor_file(monitor::monitor_dir() / "harness_map.json", "{}").ok());
  EXPECT_EQ(slurp(monitor::monitor_dir() / "harness_map.json"), "{}");
}

TEST(MonitorFiles, InstallLogLine) {
  test::TempEnvironment env;
  monitor::log_install("INFO", "monitor started");
  const std::string line = slurp(monitor::monitor_dir() / "install.log");
  EXPECT_EQ(line.front(), '[');
  EXPECT_NE(line.find("] [INFO] monitor started\n"), std::string::npos);
}

}  // namespace
}  // namespace lv
