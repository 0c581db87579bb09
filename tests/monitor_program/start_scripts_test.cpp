// The monitor's start and stop scripts, run with sh in a private HOME. Where no user service manager runs,
// a stand-in `systemctl` on PATH answers and records its calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScripts = fs::path(LV_SOURCE_DIR) / "resources/monitor/linux";

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& file, const std::string& text, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  fs::permissions(file, perms, fs::perm_options::replace);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ScriptRun {
  int status = -1;
  std::string errors;
};

struct Scripts {
  lv::test::TempFolder temp{"lv-scripts"};
  fs::path home = temp.path / "home";
  fs::path bin = temp.path / "bin";

  explicit Scripts(bool with_systemd) {
    fs::create_directories(home);
    if (with_systemd)
      write_file(bin / "systemctl", "#!/bin/sh\necho \"$*\" >>\"$HOME/systemctl.calls\"\n", fs::perms(0755));
  }
  // The package as the application installs it, in `folder` under HOME.
  fs::path install(const std::string& folder, const std::string& program) {
    const fs::path dir = home / folder;
    for (const char* name : {"install_launchagent.sh", "uninstall_launchagent.sh"})
      write_file(dir / name, read_file(kScripts / name), fs::perms(0755));
    write_file(dir / "lumivorne-monitor", program, fs::perms(0755));
    return dir;
  }
  ScriptRun run(const fs::path& script, const std::string& environment = "") {
    const fs::path errors = temp.path / "errors.txt";
    // Run from HOME, so a relative path the script wrongly took for a folder would land where the test looks.
    const std::string command = "cd " + quoted(home) + " && env -i HOME=" + quoted(home) +
                                " PATH=" + quoted(bin.string() + ":/usr/bin:/bin") + " " + environment + " sh " +
                                quoted(script) + " 2>" + quoted(errors);
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(errors)};
  }
};

// A process whose command line is the given one, or that runs as another user.
pid_t start(const std::vector<std::string>& args, uid_t uid = ::getuid()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (uid != ::getuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits until the process runs its own program, so its command line is the one given.
void wait_for_exec(pid_t pid) {
  const fs::path cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
  while (!read_file(cmdline).starts_with("/bin/sh")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool gone(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

const std::string kDetached = "LUMIVORNE_MONITOR_SUPERVISOR=detached";
const std::string kProgram = "#!/bin/sh\nwhile :; do sleep 0.1; done\n";

}  // namespace

TEST(StartScripts, ServiceFileHoldsOddPathsAndTheTimeZone) {
  Scripts s(true);
  const fs::path dir = s.install("Mon%i $USER dir", kProgram);
  // A relative XDG_CONFIG_HOME is not the configuration folder, as for the application.
  const ScriptRun r = s.run(dir / "install_launchagent.sh",
                            "TZ=Europe/Berlin XDG_CONFIG_HOME=relative/config CODEX_HOME=" + quoted("/c/\"q\"\\b%n"));
  ASSERT_EQ(r.status, 0) << r.errors;
  const fs::path unit = s.home / ".config/systemd/user/lumivorne-monitor.service";
  ASSERT_TRUE(fs::exists(unit));
  const std::string text = read_file(unit);
  const std::string folder = (s.home / "Mon%%i $USER dir").string();
  EXPECT_NE(text.find("ExecStart=\"" + (s.home / "Mon%%i $$USER dir").string() + "/lumivorne-monitor\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("WorkingDirectory=" + folder + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("StandardOutput=append:" + folder + "/monitor.log\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Environment=\"TZ=Europe/Berlin\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Environment=\"CODEX_HOME=/c/\\\"q\\\"\\\\b%%n\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("XDG_CONFIG_HOME"), std::string::npos) << text;
  EXPECT_NE(text.find("UMask=0077\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(s.home / "relative"));
  for (const char* log : {"monitor.log", "monitor.err.log"})
    EXPECT_EQ(static_cast<int>(fs::status(dir / log).permissions()), 0600) << log;
  EXPECT_NE(read_file(s.home / "systemctl.calls").find("--user restart lumivorne-monitor.service"), std::string::npos);

  // The stop script finds the same file.
  const ScriptRun stop = s.run(dir / "uninstall_launchagent.sh", "XDG_CONFIG_HOME=relative/config");
  EXPECT_EQ(stop.status, 0) << stop.errors;
  EXPECT_FALSE(fs::exists(unit));
}

TEST(StartScripts, PathsNoServiceFileCanHoldAreRefused) {
  for (const std::string folder : {"it's", "say \"mon\"", "back\\slash", "line\nfeed"}) {
    SCOPED_TRACE(folder);
    Scripts s(true);
    const fs::path dir = s.install(folder, kProgram);
    const ScriptRun r = s.run(dir / "install_launchagent.sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("the monitor folder's path holds"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(s.home / ".config/systemd/user/lumivorne-monitor.service"));
  }
}

TEST(StartScripts, StopEndsOnlyThisUsersMonitorStartedAsItsProgram) {
  Scripts s(false);
  const fs::path dir = s.install("monitor", kProgram);
  const fs::path program = dir / "lumivorne-monitor";
  // A process that merely names the program among its arguments is not the monitor.
  const pid_t other = start({"/bin/sh", "-c", "while :; do sleep 0.1; done", program.string()});
  wait_for_exec(other);
  write_file(dir / "monitor.pid", std::to_string(other) + "\n");
  EXPECT_EQ(s.run(dir / "uninstall_launchagent.sh", kDetached).status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(gone(other));
  end(other);
  if (::getuid() == 0) {
    // Started as the program, but another user's.
    fs::permissions(s.temp.path, fs::perms(0755), fs::perm_options::replace);
    const pid_t foreign = start({"/bin/sh", program.string()}, 65534);
    wait_for_exec(foreign);
    write_file(dir / "monitor.pid", std::to_string(foreign) + "\n");
    EXPECT_EQ(s.run(dir / "uninstall_launchagent.sh", kDetached).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(gone(foreign));
    end(foreign);
  }

  // The monitor the start script started is found and stopped.
  fs::remove(dir / "monitor.pid");
  ASSERT_EQ(s.run(dir / "install_launchagent.sh", kDetached).status, 0);
  const pid_t pid = std::stoi(read_file(dir / "monitor.pid"));
  EXPECT_EQ(s.run(dir / "install_launchagent.sh", kDetached).status, 0);  // already running: the same process
  EXPECT_EQ(std::stoi(read_file(dir / "monitor.pid")), pid);
  const ScriptRun stop = s.run(dir / "uninstall_launchagent.sh", kDetached);
  EXPECT_EQ(stop.status, 0) << stop.errors;
  EXPECT_EQ(read_file("/proc/" + std::to_string(pid) + "/cmdline"), "");  // gone, or a zombie
  EXPECT_FALSE(fs::exists(dir / "monitor.pid"));
}
