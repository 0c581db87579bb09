/*
 * Installs, starts, stops and removes the monitor program. The public steps check for a home
 * folder before changing anything, stop a running monitor before its files are replaced or
 * deleted, and end in answer, which pairs success with a freshly read status. Starting and
 * stopping run the package's own shell scripts and then poll the service, because a script's exit
 * code alone does not show that the monitor is up or gone. The calls block, so they belong on a
 * thread that may wait.
 */
#include "monitor/monitor_lifecycle.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/log_file.h"
#include "core/user_folders.h"
#include "core/utf8_check.h"
#include "monitor/monitor_dir.h"
#include "monitor/monitor_service.h"
#include "monitor/port_owner.h"

namespace lv::monitor {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The three program files of the bundle, in the order they are installed; version.txt follows them.
constexpr std::array<std::string_view, 3> kBundleFiles = {kExecutableFile, kStartScript, kStopScript};
// start_platform_with_retry compares an error with this exact text to recognise the refusal, so
// the refusal must be returned without any addition.
constexpr std::string_view kPortTakenText =
    "监控端口 9753 被其他进程占用（可能来自旧版监控目录），请先结束旧进程后重试";

std::string system_error_text(int err) { return std::strerror(err); }

// Appends to bytes, so the caller passes an empty string. After a failed read it may hold the part
// read so far.
Check read_whole_file(const fs::path& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Check::failure(system_error_text(errno));
  char buffer[65536];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no error; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before the close, which may overwrite errno.
      const int err = errno;
      ::close(fd);
      return Check::failure(system_error_text(err));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Check::success();
}

Check make_executable(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Check::failure(system_error_text(errno));
  if (::chmod(path.c_str(), 0755) != 0) return Check::failure(system_error_text(errno));
  return Check::success();
}

// The source is read completely before the target is touched, so a file missing from the bundle
// leaves the installed one as it was. Only bytes are carried over, hence the separate step that
// sets the mode.
Check copy_bundle_file(const fs::path& source, const fs::path& target) {
  std::string bytes;
  if (auto e = read_whole_file(source, bytes); !e.ok())
    return Check::failure(fmt::format("内置监控文件缺失 {}：{}", source.string(), e.error()));
  if (auto e = write_monitor_file(target, bytes); !e.ok()) return e;
  return make_executable(target);
}

// What a failed script run says about itself: its standard error, else how it ended.
std::string failure_detail(const ChildResult& r, const LifecycleTimings& timings) {
  std::string err(trim_unicode_white_space(utf8_lossy(r.err)));
  if (!err.empty()) return err;
  // Tested before the signal, so a run that both hit the limit and ended by a signal is reported
  // as a timeout.
  if (r.timed_out) return fmt::format("time limit of {} ms exceeded", timings.script_limit.count());
  if (r.signal) return fmt::format("signal: {}", *r.signal);
  return fmt::format("exit status: {}", r.exit_code.value_or(-1));
}

void sleep_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// Polls until the monitor runs (or stops) or the deadline passes; a last look decides at the deadline.
bool wait_for_running(MonitorService& service, bool want, std::chrono::milliseconds deadline_after,
                      std::chrono::milliseconds poll) {
  // The steady clock keeps the wait right when the system time is changed. With a deadline of 1000
  // ms, a poll of 300 ms and instant checks, the looks come at about 0, 300, 600, 900 and 1200 ms,
  // so the wait can overrun by up to one poll.
  const auto deadline = Clock::now() + deadline_after;
  for (;;) {
    if (service.running() == want) return true;
    if (Clock::now() >= deadline) return service.running() == want;
    sleep_for(poll);
  }
}

// For tools whose failure must not stop the step; the result is dropped, and whatever follows has
// to cope with either outcome.
void run_ignoring_failure(std::vector<std::string> argv, std::chrono::milliseconds limit) {
  run_child({std::move(argv), {}, limit});
}

Check stop_if_running(MonitorService& service, const LifecycleTimings& timings) {
  return service.running() ? monitor_stop_blocking(service, timings) : Check::success();
}

// A listener of another user on the port stays whatever this user stops or waits for.
bool port_held_by_another_user() { return monitor_port_open() && !loopback_port_is_mine(kMonitorPort); }

// The status is read after the step has finished, so it shows the new state. After a failure it is
// not read at all.
StatusOrError answer(MonitorService& service, const Check& done) {
  if (!done.ok()) return failure_of<MonitorStatus>(done);
  return StatusOrError::success(service.status());
}

}  // namespace

// Without a callback progress counts as reported. A callback that fails makes the calling step
// stop where it is.
Check report_progress(const LifecycleEnvironment& env, std::string_view progress) {
  if (!env.emit_progress) return Check::success();
  if (auto e = env.emit_progress(progress); !e.ok())
    return Check::failure(fmt::format("推送监控进度失败：{}", e.error()));
  return Check::success();
}

// A configuration folder from the environment wins, giving <config>/systemd/user/<unit>; otherwise
// the same path is built under ~/.config. Throws when neither that folder nor a home is known.
fs::path monitor_unit_file() {
  if (auto config = folder_from_env("XDG_CONFIG_HOME")) return *config / "systemd" / "user" / kMonitorUnit;
  const auto home = home_folder();
  if (!home) throw std::runtime_error(std::string(kNoHomeText));
  return *home / ".config" / "systemd" / "user" / kMonitorUnit;
}

// The text says that nothing was changed, so this has to come before a step's first change. It
// also keeps the later monitor_dir calls from throwing for want of a home.
Check require_home() {
  if (!home_folder()) return Check::failure(std::string(kNoHomeText) + "，未做任何改动");
  return Check::success();
}

fs::path bundle_source_folder(const fs::path& resource_folder) {
  return resource_folder / "resources" / "monitor" / "linux";
}

Check install_builtin_monitor(const LifecycleEnvironment& env) {
  if (auto e = require_home(); !e.ok()) return e;
  const auto resources = env.resource_folder ? env.resource_folder() : Result<fs::path>::failure("");
  if (!resources.ok()) return Check::failure(fmt::format("无法定位内置监控资源：{}", resources.error()));
  const fs::path source = bundle_source_folder(resources.value());
  std::error_code ec;
  // With the error code passed in, a folder that is missing and one that cannot be examined both
  // give false, and nothing is thrown.
  if (!fs::is_directory(source, ec))
    return Check::failure("当前安装包未包含该平台的内置监控资源，请重新安装完整客户端");
  if (auto made = make_monitor_dir(); !made.ok()) return made;
  const fs::path dir = monitor_dir();
  for (auto name : kBundleFiles)
    if (auto e = copy_bundle_file(source / name, dir / name); !e.ok()) return e;
  // The version tag is written last. If an upgrade breaks off earlier, the old tag stays,
  // local_monitor_current answers false, and the next start installs again.
  return write_monitor_file(dir / kVersionFile, kVersionTag);
}

Check run_sh(const fs::path& script, const LifecycleTimings& timings) {
  // The script is an argument to sh, so it needs no execute permission and spaces in its path do
  // no harm.
  const ChildResult r = run_child({{"sh", script.string()}, {}, timings.script_limit});
  if (!r.started) return Check::failure(fmt::format("执行 {} 失败：{}", script.string(), r.start_error));
  // exit_code is optional, and an empty one is unequal to 0, so a run that ended without an exit
  // code counts as failed too.
  if (r.exit_code != 0)
    return Check::failure(fmt::format("脚本 {} 执行失败：{}", script.string(), failure_detail(r, timings)));
  return Check::success();
}

Check start_platform(MonitorService& service, const LifecycleTimings& timings) {
  if (auto e = require_home(); !e.ok()) return e;
  // Comes before the port test, because the user's own running monitor also answers on the port
  // and must count as success.
  if (service.running()) return Check::success();
  // Something answers on the port, and it is not a socket of this user's monitor.
  if (monitor_port_open()) return Check::failure(std::string(kPortTakenText));
  const fs::path dir = monitor_dir();
  if (has_metadata(dir / kExecutableFile))
    run_ignoring_failure({"chmod", "755", (dir / kExecutableFile).string()}, timings.tool_limit);
  // Without a start script nothing is launched, and the wait below decides whether a monitor is
  // running.
  if (has_metadata(dir / kStartScript))
    if (auto e = run_sh(dir / kStartScript, timings); !e.ok()) return e;
  if (!wait_for_running(service, true, timings.start_deadline, timings.poll))
    return Check::failure("监控启动超时：请检查监控程序是否可执行（权限）");
  return Check::success();
}

// Runs the stop script whether or not a monitor is running; callers that want it only for a
// running one go through stop_if_running. If the script is absent, this only waits for the monitor
// to end.
Check monitor_stop_blocking(MonitorService& service, const LifecycleTimings& timings) {
  if (auto e = require_home(); !e.ok()) return e;
  const fs::path script = monitor_dir() / kStopScript;
  if (has_metadata(script))
    if (auto e = run_sh(script, timings); !e.ok()) return e;
  if (!wait_for_running(service, false, timings.stop_deadline, timings.poll))
    return Check::failure("监控停止超时：仍有监控进程在运行");
  return Check::success();
}

Check start_platform_with_retry(MonitorService& service, const LifecycleTimings& timings) {
  auto first = start_platform(service, timings);
  if (first.ok()) return first;
  // A refusal that no retry can change comes once, and stops nothing of this user's for it.
  if (first.error() == kPortTakenText && port_held_by_another_user()) return first;
  (void)monitor_stop_blocking(service, timings);  // a stop that failed shows in the second start
  // Gives the system a moment between the stop and the second start.
  sleep_for(timings.retry_pause);
  auto second = start_platform(service, timings);
  if (second.ok()) return second;
  // Both errors are kept, since the second attempt may fail for another reason than the first.
  return Check::failure(fmt::format("{}（重试后仍失败：{}）", first.error(), second.error()));
}

Check ensure_installed_and_start(const LifecycleEnvironment& env) {
  if (auto e = require_home(); !e.ok()) return e;
  // An outdated or incomplete package is replaced here, after a running monitor has been stopped.
  // If the stop fails, the files stay untouched.
  if (!local_monitor_current()) {
    if (auto e = stop_if_running(env.service, env.timings); !e.ok()) return e;
    if (auto e = report_progress(env, kProgressReplacing); !e.ok()) return e;
    if (auto e = install_builtin_monitor(env); !e.ok()) return e;
    log_install("INFO", "built-in monitor files installed before start");
  }
  if (auto e = report_progress(env, kProgressStarting); !e.ok()) return e;
  return start_platform_with_retry(env.service, env.timings);
}

// Replaces the files even when the installed package is current, and does not start the monitor
// again: one that was running is left stopped.
StatusOrError monitor_install(const LifecycleEnvironment& env) {
  if (auto e = require_home(); !e.ok()) return answer(env.service, e);
  if (auto e = stop_if_running(env.service, env.timings); !e.ok()) return answer(env.service, e);
  if (auto e = report_progress(env, kProgressReplacing); !e.ok()) return answer(env.service, e);
  if (auto e = install_builtin_monitor(env); !e.ok()) return answer(env.service, e);
  log_install("INFO", "built-in monitor files installed");
  return answer(env.service, Check::success());
}

StatusOrError monitor_start(const LifecycleEnvironment& env) {
  if (auto e = require_home(); !e.ok()) return answer(env.service, e);
  // Both conditions are needed for the short way out. A running monitor from another version goes
  // on to be stopped, replaced and started.
  if (env.service.running() && local_monitor_current()) return answer(env.service, Check::success());
  if (auto e = report_progress(env, kProgressChecking); !e.ok()) return answer(env.service, e);
  return answer(env.service, ensure_installed_and_start(env));
}

StatusOrError monitor_stop(const LifecycleEnvironment& env) {
  return answer(env.service, monitor_stop_blocking(env.service, env.timings));
}

StatusOrError monitor_uninstall(const LifecycleEnvironment& env) {
  if (auto e = require_home(); !e.ok()) return answer(env.service, e);
  // The stop script lies in the folder that is deleted below, so the monitor must be stopped while
  // the script still exists.
  if (auto e = stop_if_running(env.service, env.timings); !e.ok()) return answer(env.service, e);
  log_install("INFO", "monitor uninstall requested");
  // The unit is loaded only from this file: without it there is nothing to unload.
  const fs::path unit = monitor_unit_file();
  if (has_metadata(unit)) {
    // The unit is disabled while its file is still there, then the file goes, and the reload makes
    // systemd notice the removal. Failures in these steps do not hold up the deletion of the
    // folder.
    run_ignoring_failure({"systemctl", "--user", "disable", "--now", std::string(kMonitorUnit)},
                         env.timings.tool_limit);
    std::error_code ignored;
    fs::remove(unit, ignored);
    run_ignoring_failure({"systemctl", "--user", "daemon-reload"}, env.timings.tool_limit);
  }
  const fs::path dir = monitor_dir();
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    // This takes install.log with it, including the line just written. If the folder is a link,
    // only the link is removed, not what it points to.
    fs::remove_all(dir, ec);
    if (ec) return answer(env.service, Check::failure(fmt::format("删除监控目录失败：{}", ec.message())));
  }
  return answer(env.service, Check::success());
}

}  // namespace lv::monitor
