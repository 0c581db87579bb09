// The monitor's life cycle with the real stand-in monitor program and its scripts: install, start,
// stop, uninstall, the mode commands that start and stop it, time-outs with the retry, a foreign program
// on the port, and the refusals before anything is touched. Holds the port's CTest resource lock.
#include "monitor/monitor_lifecycle.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <fstream>

#include "monitor/monitor_harness.h"
#include "monitor/monitor_status.h"
#include "monitor/port_occupants.h"

namespace lv {
namespace {

namespace fs = std::filesystem;
using test::status_json;

// Runs the monitor's commands end to end, with real scripts, processes and the fixed port, and
// compares answers, progress events, files and log lines. A command goes through the harness's
// table to its MonitorService, which works on the folder below the temporary HOME. Progress events
// add up over the life of one harness, so later expectations repeat the earlier ones. The
// environment is declared before the harness: its variables are then set before the service
// exists, and its destructor kills leftover processes after the service is gone.
const std::string kStartTimeout = "监控启动超时：请检查监控程序是否可执行（权限）";
const std::string kPortTaken = "监控端口 9753 被其他进程占用（可能来自旧版监控目录），请先结束旧进程后重试";

// Cuts off the time and the level: the marker "] [INFO] " is 9 characters long, and the message
// starts right after it. It expects files that hold INFO lines alone.
std::vector<std::string> log_messages(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("] [INFO] ") + 9));
  return out;
}

// How often the stand-in program was started from the folder.
int starts_logged(const fs::path& dir) {
  // The count covers the folder's whole life, since the log outlasts a restart: a monitor that was
  // replaced and started again gives 2.
  const std::string log = test::read_file(dir / "monitor.log");
  int n = 0;
  for (auto at = log.find("lumivorne-monitor starting"); at != std::string::npos;
       at = log.find("lumivorne-monitor starting", at + 1))
    ++n;
  return n;
}

TEST(MonitorLifecycle, InstallStartStopUninstall) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  const fs::path dir = monitor::monitor_dir();

  // The mode is "codex" because no mode file exists yet.
  EXPECT_EQ(h.call("monitor_install").value, status_json(true, false, "builtin-1.1.5", "codex"));
  for (auto name : {"lumivorne-monitor", "install_launchagent.sh", "uninstall_launchagent.sh"}) {
    EXPECT_EQ(test::file_mode(dir / name), 0755u) << name;
    EXPECT_EQ(test::read_file(dir / name),
              test::read_file(test::stand_in_resources() / "resources/monitor/linux" / name));
  }
  EXPECT_EQ(test::read_file(dir / "version.txt"), "builtin-1.1.5");
  EXPECT_EQ(h.progress(), (std::vector<std::string>{"replacing"}));

  EXPECT_EQ(h.call("monitor_start").value, status_json(true, true, "builtin-1.1.5", "codex"));
  // The install already put current files in place, so the start adds "checking" and "starting"
  // but no second "replacing".
  EXPECT_EQ(h.progress(), (std::vector<std::string>{"replacing", "checking", "starting"}));
  EXPECT_EQ(h.call("monitor_status").value, status_json(true, true, "builtin-1.1.5", "codex"));

  // Already running and current: no event, no script.
  EXPECT_EQ(h.call("monitor_start").value, status_json(true, true, "builtin-1.1.5", "codex"));
  EXPECT_EQ(h.progress().size(), 3u);
  EXPECT_EQ(starts_logged(dir), 1);

  EXPECT_EQ(h.call("monitor_stop").value, status_json(true, false, "builtin-1.1.5", "codex"));
  EXPECT_FALSE(monitor::monitor_port_open());

  // The folder is gone, so the version is empty and the mode falls back to "codex". Uninstalling
  // sends no progress event.
  EXPECT_EQ(h.call("monitor_uninstall").value, status_json(false, false, "", "codex"));
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(h.progress().size(), 3u);
}

TEST(MonitorLifecycle, StartFromNothingInstallsFirst) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  EXPECT_EQ(h.call("monitor_start").value, status_json(true, true, "builtin-1.1.5", "codex"));
  // Here "checking" comes first, because the start itself finds the files missing and then
  // installs them.
  EXPECT_EQ(h.progress(), (std::vector<std::string>{"checking", "replacing", "starting"}));
  EXPECT_EQ(log_messages(monitor::monitor_dir() / "install.log"),
            (std::vector<std::string>{"built-in monitor files installed before start"}));

  // Installing over a running monitor stops it, and it stays stopped.
  EXPECT_EQ(h.call("monitor_install").value, status_json(true, false, "builtin-1.1.5", "codex"));
  EXPECT_FALSE(monitor::monitor_port_open());
  EXPECT_EQ(log_messages(monitor::monitor_dir() / "install.log").back(), "built-in monitor files installed");
}

TEST(MonitorLifecycle, StaleFilesAreReplacedAfterStoppingTheOldMonitor) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  const fs::path dir = monitor::monitor_dir();
  ASSERT_TRUE(h.call("monitor_start").ok);
  // Makes the installed files look old while their process keeps running; the next status shows
  // the old version together with running.
  test::write_file(dir / "version.txt", "builtin-1.0.0");
  EXPECT_EQ(h.call("monitor_status").value, status_json(true, true, "builtin-1.0.0", "codex"));

  EXPECT_EQ(h.call("monitor_start").value, status_json(true, true, "builtin-1.1.5", "codex"));
  EXPECT_EQ(h.progress(),
            (std::vector<std::string>{"checking", "replacing", "starting", "checking", "replacing", "starting"}));
  // A second start in the log proves that the old process was replaced, not left running beside
  // the new files.
  EXPECT_EQ(starts_logged(dir), 2);
  EXPECT_TRUE(h.call("monitor_uninstall").ok);
}

TEST(MonitorLifecycle, ModeCommandsStartAndStopTheMonitor) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  const fs::path dir = monitor::monitor_dir();

  // Switching off in an empty folder writes the mode file and installs nothing, hence installed is
  // false and no progress is sent.
  EXPECT_EQ(h.call("monitor_set_mode", json{{"mode", "off"}}).value, status_json(false, false, "", "off"));
  EXPECT_EQ(test::read_file(dir / "harness_mode.txt"), "off");
  EXPECT_TRUE(h.progress().empty());

  // The mode is trimmed and put in lower case before it is stored. Leaving "off" starts the
  // monitor, which installs it first because the files are missing.
  EXPECT_EQ(h.call("monitor_set_mode", json{{"mode", " Trae "}}).value,
            status_json(true, true, "builtin-1.1.5", "trae"));
  EXPECT_EQ(test::read_file(dir / "harness_mode.txt"), "trae");
  EXPECT_EQ(h.progress(), (std::vector<std::string>{"checking", "replacing", "starting"}));

  // A running, current monitor only gets the new file.
  EXPECT_EQ(h.call("monitor_set_mode", json{{"mode", "claude"}}).value,
            status_json(true, true, "builtin-1.1.5", "claude"));
  EXPECT_EQ(h.progress().size(), 3u);
  EXPECT_EQ(starts_logged(dir), 1);

  // An unknown mode is refused here and the stored one stays. Reading is more lenient: an unknown
  // word already in the file reads as "codex".
  EXPECT_EQ(h.call("monitor_set_mode", json{{"mode", "qwen"}}).value,
            json("非法的监控模式，仅支持 auto / codex / workbuddy / claude / zcode / deepseek / trae / off"));
  EXPECT_EQ(test::read_file(dir / "harness_mode.txt"), "claude");

  EXPECT_EQ(h.call("monitor_set_mode", json{{"mode", "OFF"}}).value, status_json(true, false, "builtin-1.1.5", "off"));
  EXPECT_FALSE(monitor::monitor_port_open());
  // "off" stops the monitor but leaves its files installed.
  EXPECT_TRUE(fs::exists(dir / "lumivorne-monitor"));
  const auto log = log_messages(dir / "install.log");
  // The first line dates from before the package was installed, so installing must not clear the
  // log.
  EXPECT_EQ(log.front(), "mode set to off");
  EXPECT_EQ(log.back(), "mode set to off");
}

TEST(MonitorLifecycle, StartThatNeverListensTimesOutAfterOneRetry) {
  test::MonitorEnvironment env;
  // Each start wait ends after 400 ms, with a pause of 50 ms before the retry.
  test::MonitorHarness h(test::quick_timings());
  const fs::path dir = monitor::monitor_dir();
  ASSERT_TRUE(h.call("monitor_install").ok);
  test::write_file(dir / "faults.txt", "slow-start\n");
  // Counts the runs of the start script.
  fs::rename(dir / "install_launchagent.sh", dir / "real_install.sh");
  // The wrapper keeps the start script's name, notes each run and then hands over to the real
  // script. It survives the start because version.txt is still current, so the files are not
  // replaced.
  test::write_file(
      dir / "install_launchagent.sh",
      "#!/bin/sh\necho run >>\"$(dirname \"$0\")/start-runs.txt\"\nexec sh \"$(dirname \"$0\")/real_install.sh\"\n");

  const auto started = std::chrono::steady_clock::now();
  const Answer a = h.call("monitor_start");
  // Two waits of 400 ms and the pause come to about a second; the wide bound allows for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(a.ok);
  // The answer carries the first failure and, in brackets, the failure of the retry.
  EXPECT_EQ(a.value, json(kStartTimeout + "（重试后仍失败：" + kStartTimeout + "）"));
  // The retry sends no events of its own: "starting" appears once although the script ran twice.
  EXPECT_EQ(h.progress(), (std::vector<std::string>{"replacing", "checking", "starting"}));
  EXPECT_EQ(test::read_file(dir / "start-runs.txt"), "run\nrun\n");  // the retry ran the start script again
}

TEST(MonitorLifecycle, MonitorIgnoringTheStopSignalGivesTheStopTimeout) {
  test::MonitorEnvironment env;
  // The start has to succeed here, so this harness uses the longer default deadlines; the short
  // ones serve the stop further down.
  test::MonitorHarness h;
  const fs::path dir = monitor::monitor_dir();
  ASSERT_TRUE(h.call("monitor_install").ok);
  test::write_file(dir / "faults.txt", "ignoreterm\n");
  ASSERT_EQ(h.call("monitor_start").value, status_json(true, true, "builtin-1.1.5", "codex"));
  // A stop script that only asks politely.
  test::write_file(dir / "uninstall_launchagent.sh",
                   "#!/bin/sh\nkill -TERM \"$(cat \"$(dirname \"$0\")/monitor.pid\")\"\n");

  // A second service on the same folder. It did not start the monitor, yet must find it running
  // and wait for it, here for 300 ms.
  test::MonitorHarness quick(test::quick_timings());
  EXPECT_EQ(quick.call("monitor_stop").value, json("监控停止超时：仍有监控进程在运行"));
  EXPECT_TRUE(monitor::monitor_port_open());

  fs::remove(dir / "uninstall_launchagent.sh");  // without a stop script the wait alone decides
  EXPECT_EQ(quick.call("monitor_stop").value, json("监控停止超时：仍有监控进程在运行"));
}

TEST(MonitorLifecycle, ForeignProgramOnThePortIsNotTakenForTheMonitor) {
  test::MonitorEnvironment env;
  asio::io_context io;
  // Listening is enough: the kernel completes connections to the port without an accept, so the
  // io_context never has to run.
  asio::ip::tcp::acceptor foreign(io, {asio::ip::make_address("127.0.0.1"), monitor::kMonitorPort});
  test::MonitorHarness h(test::quick_timings());
  const fs::path dir = monitor::monitor_dir();

  // The port's holder belongs to this same user, so the start is tried again and the same text
  // appears twice.
  EXPECT_EQ(h.call("monitor_start").value, json(kPortTaken + "（重试后仍失败：" + kPortTaken + "）"));
  // The files are installed before the port is found taken, so "replacing" and "starting" are
  // still sent.
  EXPECT_EQ(h.progress(), (std::vector<std::string>{"checking", "replacing", "starting"}));
  EXPECT_FALSE(fs::exists(dir / "monitor.pid"));  // the start script never ran
  EXPECT_FALSE(fs::exists(dir / "monitor.log"));

  // Takes away the execute bit to show the order inside start_platform: the port is checked before
  // the program is made executable. The direct call also bypasses the command's retry, so the
  // plain text comes back.
  fs::permissions(dir / "lumivorne-monitor", fs::perms(0644));
  const auto refused = monitor::start_platform(h.service, test::quick_timings());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kPortTaken);
  EXPECT_EQ(test::file_mode(dir / "lumivorne-monitor"), 0644u);  // no chmod either
  // An open port alone does not count as running.
  EXPECT_EQ(h.call("monitor_status").value, status_json(true, false, "builtin-1.1.5", "codex"));
}

// Another user's program holds the port while a process of this user only looks like the monitor (one
// that never got the port, say): the start is refused before any script runs, not after the start waits,
// and not a second time.
TEST(MonitorLifecycle, AnotherUsersProgramOnThePortRefusesTheStartAtOnce) {
  // Only root can start a listener under another user's id.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  test::MonitorEnvironment env;
  test::ForeignListener foreign;
  ASSERT_TRUE(foreign.listening);
  const test::LookAlikeMonitor look_alike;
  test::MonitorHarness h(test::quick_timings());
  const fs::path dir = monitor::monitor_dir();
  ASSERT_TRUE(h.call("monitor_install").ok);
  // The look-alike satisfies the process check, so the refusal below must come from the owner of
  // the port.
  ASSERT_TRUE(h.service.process_running_cached());

  const auto refused = monitor::start_platform(h.service, test::quick_timings());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kPortTaken);
  // No retry can change it: it comes once, and the stop script, which would take this user's own unit
  // down and clear a pid file of no running monitor, never runs.
  test::write_file(dir / "monitor.pid", "999999");
  // The bare text, without the bracketed part, shows that no retry took place.
  EXPECT_EQ(h.call("monitor_start").value, json(kPortTaken));
  EXPECT_EQ(test::read_file(dir / "monitor.pid"), "999999");  // neither the start nor the stop script ran
  EXPECT_FALSE(fs::exists(dir / "monitor.log"));
}

TEST(MonitorLifecycle, ScriptFailuresNameTheScriptAndTheReason) {
  test::MonitorEnvironment env;
  const fs::path script = env.root / "script.sh";
  struct Case {
    std::string body, detail;
  };
  // The detail is the script's error output, trimmed. With no such output it is the exit status,
  // or the signal if the script was killed. The byte \377 is not valid UTF-8 and comes back as
  // U+FFFD, so the message can still go into a JSON answer.
  const std::vector<Case> cases = {
      {"exit 3", "exit status: 3"},
      {"echo '  not allowed  ' >&2; exit 1", "not allowed"},
      {"printf 'bad \\377 byte' >&2; exit 1", "bad \uFFFD byte"},
      {"kill -KILL $$", "signal: 9"},
  };
  for (const auto& c : cases) {
    test::write_file(script, c.body + "\n");
    const auto ran = monitor::run_sh(script, test::quick_timings());
    ASSERT_FALSE(ran.ok()) << c.body;
    EXPECT_EQ(ran.error(), "脚本 " + script.string() + " 执行失败：" + c.detail) << c.body;
  }
  // Error output alone is no failure; the exit status decides.
  test::write_file(script, "echo fine; echo noise >&2\n");
  EXPECT_TRUE(monitor::run_sh(script, test::quick_timings()).ok());
}

TEST(MonitorLifecycle, BundleFaultsAreReportedBeforeAnythingIsInstalled) {
  test::MonitorEnvironment env;
  const fs::path partial = env.root / "partial";
  fs::create_directories(partial / "resources/monitor/linux");
  // The program is there but the scripts are not, so the message names the first missing one,
  // install_launchagent.sh.
  test::write_file(partial / "resources/monitor/linux/lumivorne-monitor", "#!/bin/sh\n");
  struct Case {
    std::optional<fs::path> folder;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "无法定位内置监控资源：no resources here"},
      {env.root / "empty", "当前安装包未包含该平台的内置监控资源，请重新安装完整客户端"},
      {partial, "内置监控文件缺失 " + (partial / "resources/monitor/linux/install_launchagent.sh").string() +
                    "：No such file or directory"},
  };
  for (const auto& c : cases) {
    // The service is built by hand, because MonitorHarness wraps its folder in a success and could
    // not play the case where the lookup fails.
    test::AppHarness h;
    monitor::MonitorOptions options;
    options.resource_folder = [folder = c.folder] {
      return folder ? Result<fs::path>::success(*folder) : Result<fs::path>::failure("no resources here");
    };
    monitor::MonitorService service(h.runtime, h.shell, options);
    monitor::install_monitor_commands(h.table, service);
    EXPECT_EQ(h.call("monitor_install").value, json(c.answer));
    // The environment is shared by all cases, so this also shows that the next one starts without
    // installed files.
    EXPECT_FALSE(fs::exists(monitor::monitor_dir() / "version.txt"));
  }
}

TEST(MonitorLifecycle, UninstallRemovesTheUserUnit) {
  test::MonitorEnvironment env;
  test::MonitorHarness h(test::quick_timings());
  ASSERT_TRUE(h.call("monitor_install").ok);
  // Below XDG_CONFIG_HOME, which the environment points into its own root, so the real user's
  // units are not touched.
  const fs::path unit = env.root / "config/systemd/user/lumivorne-monitor.service";
  EXPECT_EQ(monitor::monitor_unit_file(), unit);
  fs::create_directories(unit.parent_path());
  // Just a file, never loaded: no systemd manager is reachable here, and the uninstall must still
  // succeed and remove it.
  test::write_file(unit, "[Service]\n");
  EXPECT_EQ(h.call("monitor_uninstall").value, status_json(false, false, "", "codex"));
  EXPECT_FALSE(fs::exists(unit));
  EXPECT_FALSE(fs::exists(monitor::monitor_dir()));
}

TEST(MonitorLifecycle, HomeMissingOrRelativeIsRefusedBeforeAnythingIsTouched) {
  test::MonitorEnvironment env;
  const fs::path before = fs::current_path();
  // The working folder becomes the root, so a monitor path built from an empty or relative HOME
  // would lead into this test's own files, where the checks at the end can see it.
  fs::current_path(env.root);
  fs::create_directories("LumivorneStudio/monitor");
  // Stands where an unset HOME would lead if the path were taken as relative; an uninstall carried
  // out there would delete it.
  test::write_file("LumivorneStudio/monitor/keep.txt", "x");
  const std::string refusal = "无法确定用户主目录：HOME 未设置或不是绝对路径，未做任何改动";
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>("relative/home")}) {
    test::MonitorHarness h(test::quick_timings());
    // An unset HOME and a relative one must give the same refusal for every command below.
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
    for (auto command : {"monitor_install", "monitor_start", "monitor_stop", "monitor_uninstall"})
      EXPECT_EQ(h.call(command).value, json(refusal)) << command;
    EXPECT_EQ(h.call("monitor_set_mode", json{{"mode", "codex"}}).value, json(refusal));
    EXPECT_TRUE(h.progress().empty());
  }
  EXPECT_TRUE(fs::exists("LumivorneStudio/monitor/keep.txt"));
  EXPECT_FALSE(fs::exists("LumivorneStudio/monitor/lumivorne-monitor"));
  // Would exist if a command had created folders below "relative/home".
  EXPECT_FALSE(fs::exists("relative"));
  ::setenv("HOME", env.root.c_str(), 1);
  // The working folder and HOME belong to the whole process, so both are put back for the tests
  // that follow.
  fs::current_path(before);
}

}  // namespace
}  // namespace lv
