// Monitor status against a real stand-in monitor process on 127.0.0.1:9753, a foreign server on that
// port, and nothing at all. Holds the port's CTest resource lock.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>

#include "../device/device_harness.h"
#include "monitor/monitor_dir.h"
#include "monitor/monitor_status.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

int run_script(const fs::path& script) {
  const std::string command = "LUMIVORNE_MONITOR_SUPERVISOR=detached sh '" + script.string() + "'";
  return std::system(command.c_str());
}

void install_stand_in(const fs::path& dir) {
  fs::create_directories(dir);
  const fs::path source = fs::path(LV_SOURCE_DIR) / "resources/monitor/linux";
  for (auto name : {"lumivorne-monitor", "install_launchagent.sh", "uninstall_launchagent.sh"})
    fs::copy_file(source / name, dir / name, fs::copy_options::overwrite_existing);
  std::ofstream(dir / "version.txt") << monitor::kVersionTag;
}

bool wait_for(bool want_open) {
  for (int i = 0; i < 100; ++i) {
    if (monitor::monitor_port_open() == want_open) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(MonitorStatus, StandInRunningReadsAsRunning) {
  test::TempEnvironment env;
  const fs::path dir = monitor::monitor_dir();
  install_stand_in(dir);
  std::ofstream(dir / "harness_mode.txt") << " Claude\n";
  ASSERT_EQ(run_script(dir / "install_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(true));

  test::DeviceHarness h;
  Answer a = h.call("monitor_status");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, (ordered_json{{"installed", true}, {"running", true}, {"version", "builtin-1.1.5"}, {"mode", "claude"}}));
  EXPECT_TRUE(monitor::local_monitor_current());

  // Two status reads 1 s apart share one process check.
  const auto checks = h.monitor_service.process_checks_run();
  EXPECT_TRUE(h.monitor_service.status().running);
  EXPECT_EQ(h.monitor_service.process_checks_run(), checks);

  ASSERT_EQ(run_script(dir / "uninstall_launchagent.sh"), 0);
  ASSERT_TRUE(wait_for(false));
  EXPECT_FALSE(h.monitor_service.status().running);
  EXPECT_FALSE(fs::exists(dir / "monitor.pid"));
}

TEST(MonitorStatus, ForeignServerOnThePortIsNotTheMonitor) {
  test::TempEnvironment env;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), monitor::kMonitorPort});
  ASSERT_TRUE(monitor::monitor_port_open());
  test::AppHarness h;
  monitor::MonitorService service(h.runtime, h.shell);  // no earlier cached check
  const auto checks = service.process_checks_run();
  const auto s = service.status();
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(s.installed);
  EXPECT_EQ(s.version, "");
  EXPECT_EQ(s.mode, "codex");
  EXPECT_EQ(service.process_checks_run(), checks + 1);
}

TEST(MonitorStatus, NothingOnThePortCostsNoProcessCheck) {
  test::TempEnvironment env;
  ASSERT_FALSE(monitor::monitor_port_open());
  test::DeviceHarness h;
  const auto checks = h.monitor_service.process_checks_run();
  Answer a = h.call("monitor_status");
  EXPECT_EQ(a.value, (ordered_json{{"installed", false}, {"running", false}, {"version", ""}, {"mode", "codex"}}));
  EXPECT_EQ(h.monitor_service.process_checks_run(), checks);
}

}  // namespace
}  // namespace lv
