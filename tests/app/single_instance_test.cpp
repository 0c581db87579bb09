#include "app/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/process.h"
#include "support/temp_folder.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

std::string temp_socket(const char* tag) {
  return (fs::temp_directory_path() / ("lv_si_" + std::string(tag) + "_" + std::to_string(getpid()) + ".sock"))
      .string();
}

// A socket file with nobody listening: what a crashed instance leaves behind.
void leave_stale_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
}

// Sets the folder variables for one case and puts them back afterwards.
struct FolderEnvironment {
  FolderEnvironment(std::optional<std::string> runtime, std::optional<std::string> cache,
                    std::optional<std::string> home) {
    for (const auto& [name, value] :
         {std::pair{"XDG_RUNTIME_DIR", runtime}, {"XDG_CACHE_HOME", cache}, {"HOME", home}}) {
      const char* before = std::getenv(name);
      saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  ~FolderEnvironment() {
    for (const auto& [name, value] : saved)
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SingleInstance, SocketLivesInTheUsersOwnRuntimeFolder) {
  test::TempFolder root("lv-si-folders");
  const fs::path runtime = root.path / "run", open_runtime = root.path / "open-run", home = root.path / "home",
                 cache = root.path / "cache", loose_cache = root.path / "loose";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(open_runtime);
  fs::permissions(open_runtime, fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
  fs::create_directories(loose_cache / "com.lumivorne.studio");
  fs::permissions(loose_cache / "com.lumivorne.studio", static_cast<fs::perms>(0755), fs::perm_options::replace);
  const std::string name = "com_lumivorne_studio_si.sock";
  struct Case {
    const char* what;
    std::optional<std::string> runtime, cache, home;
    std::optional<fs::path> expected;  // nothing: no folder is safe, the guard is not used
  };
  const std::vector<Case> cases = {
      {"the runtime folder", runtime.string(), cache.string(), home.string(), runtime / name},
      {"no runtime folder: the cache folder", std::nullopt, cache.string(), home.string(),
       cache / "com.lumivorne.studio" / name},
      {"a runtime folder others may enter is passed over", open_runtime.string(), cache.string(), home.string(),
       cache / "com.lumivorne.studio" / name},
      {"a relative runtime folder is passed over", "run", cache.string(), home.string(),
       cache / "com.lumivorne.studio" / name},
      {"no cache variable: the home's cache", std::nullopt, std::nullopt, home.string(),
       home / ".cache" / "com.lumivorne.studio" / name},
      {"an own folder left open is closed", std::nullopt, loose_cache.string(), home.string(),
       loose_cache / "com.lumivorne.studio" / name},
      {"no folder at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FolderEnvironment env(c.runtime, c.cache, c.home);
    const auto path = single_instance_socket_path("com.lumivorne.studio");
    ASSERT_EQ(path.ok(), c.expected.has_value()) << (path.ok() ? path.value() : path.error());
    if (!path.ok()) continue;
    EXPECT_EQ(path.value(), c.expected->string());
    EXPECT_EQ(mode_of(c.expected->parent_path()), 0700u) << "only this user may enter the socket's folder";
  }
}

TEST(SingleInstance, AFolderOfAnotherUserIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  test::TempFolder root("lv-si-foreign");
  const fs::path runtime = root.path / "run", cache = root.path / "cache";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
  fs::create_directories(cache / "com.lumivorne.studio");
  ASSERT_EQ(chown((cache / "com.lumivorne.studio").c_str(), 65534, 65534), 0);
  FolderEnvironment env(runtime.string(), cache.string(), std::nullopt);
  const auto path = single_instance_socket_path("com.lumivorne.studio");
  ASSERT_FALSE(path.ok()) << path.value();
  EXPECT_NE(path.error().find("not this user's own"), std::string::npos) << path.error();
}

TEST(SingleInstance, TwoLaunchesMeetInTheRuntimeFolder) {
  test::TempFolder runtime("lv-si-run");
  FolderEnvironment env(runtime.path.string(), std::nullopt, std::nullopt);
  test::Child first({test::program("single_instance_probe"), "--default"});
  ASSERT_EQ(first.line(), "primary");
  EXPECT_TRUE(fs::exists(runtime.path / "com_lumivorne_studio_si.sock"));
  EXPECT_TRUE(fs::exists(runtime.path / "com_lumivorne_studio_si.sock.lock"));
  test::Child second({test::program("single_instance_probe"), "--default", "again"});
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);
  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  ASSERT_EQ(received["args"].size(), 3u);
  EXPECT_EQ(received["args"][2], "again");
  EXPECT_EQ(first.wait(), 0);
}

TEST(SingleInstance, SecondLaunchHandsOverItsArgumentsAndWorkingFolder) {
  const std::string path = temp_socket("handover");
  fs::remove(path);
  test::Child first({test::program("single_instance_probe"), path});
  ASSERT_EQ(first.line(), "primary");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only this user may reach the running instance";

  test::Child second({test::program("single_instance_probe"), path, "--serial-port", "/dev/ttyX"}, {}, "/tmp");
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);

  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  EXPECT_EQ(received["cwd"], "/tmp");
  ASSERT_EQ(received["args"].size(), 4u);
  EXPECT_EQ(received["args"][2], "--serial-port");
  EXPECT_EQ(received["args"][3], "/dev/ttyX");
  EXPECT_EQ(first.wait(), 0);
}

TEST(SingleInstance, StaleSocketIsReplaced) {
  const std::string path = temp_socket("stale");
  fs::remove(path);
  leave_stale_socket(path);
  test::Child first({test::program("single_instance_probe"), path});
  EXPECT_EQ(first.line(), "primary");
  test::Child second({test::program("single_instance_probe"), path});
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);
}

// A listener that accepts and never answers, holding the guard's lock: a wedged running instance.
struct WedgedInstance {
  explicit WedgedInstance(const std::string& path) {
    lock_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    flock(lock_fd, LOCK_EX | LOCK_NB);
    listen_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    bound = bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(listen_fd, 8) == 0;
  }
  ~WedgedInstance() {
    close(listen_fd);
    close(lock_fd);
  }
  int lock_fd, listen_fd;
  bool bound = false;
};

// One launch of the guard in a forked child, held until `gate` closes so that two launches start
// together. Reports 'P' (primary), 'H' (handed over) or 'U' on `report`; a primary then waits for one
// hand-over and reports 'G' when it came.
pid_t launch_at_gate(int gate_read, int gate_write, int report, const std::string& path) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(gate_write);
  char c;
  [[maybe_unused]] auto r = read(gate_read, &c, 1);
  SingleInstance guard;
  std::string message;
  const auto outcome = guard.acquire(path, HandOver{{"probe"}, "/"}, message);
  const char letter = outcome == SingleInstance::Outcome::Primary      ? 'P'
                      : outcome == SingleInstance::Outcome::HandedOver ? 'H'
                                                                       : 'U';
  [[maybe_unused]] auto w = write(report, &letter, 1);
  if (outcome == SingleInstance::Outcome::Primary) {
    Runtime runtime(1, 1);
    auto got = std::make_shared<std::promise<void>>();
    guard.serve(runtime, [got](HandOver) { got->set_value(); });
    if (got->get_future().wait_for(std::chrono::seconds(2)) == std::future_status::ready) w = write(report, "G", 1);
    guard.release();
  }
  _exit(0);
}

TEST(SingleInstance, TwoLaunchesOverAStaleSocketMakeExactlyOnePrimary) {
  const std::string path = temp_socket("race");
  int rounds_with_one_primary = 0;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(path);
    leave_stale_socket(path);
    int gate[2], report[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t a = launch_at_gate(gate[0], gate[1], report[1], path);
    const pid_t b = launch_at_gate(gate[0], gate[1], report[1], path);
    close(gate[0]);
    close(gate[1]);  // both go
    close(report[1]);
    std::string letters;
    char buffer[8];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
      letters.append(buffer, static_cast<std::size_t>(n));
    close(report[0]);
    waitpid(a, nullptr, 0);
    waitpid(b, nullptr, 0);
    std::sort(letters.begin(), letters.end());
    if (letters == "GHP") ++rounds_with_one_primary;
  }
  EXPECT_EQ(rounds_with_one_primary, kRounds);
  fs::remove(path);
}

TEST(SingleInstance, AWedgedRunningInstanceEndsTheLaunchWithAMessage) {
  const std::string path = temp_socket("wedged");
  fs::remove(path);
  WedgedInstance wedged(path);
  ASSERT_TRUE(wedged.bound);
  test::Child launch({test::program("single_instance_probe"), path});
  const std::string output = launch.rest();
  EXPECT_EQ(launch.wait(), 4);
  EXPECT_NE(output.find("did not answer"), std::string::npos) << output;
  fs::remove(path);
}

TEST(SingleInstance, AClientThatNeverFinishesItsMessageDoesNotBlockTheNextLaunch) {
  const std::string path = temp_socket("silent");
  fs::remove(path);
  test::Child first({test::program("single_instance_probe"), path});
  ASSERT_EQ(first.line(), "primary");
  int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(write(silent, "{\"args\":", 8), 8);  // and never the rest
  test::Child second({test::program("single_instance_probe"), path, "next"});
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);
  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  ASSERT_EQ(received["args"].size(), 3u);
  EXPECT_EQ(received["args"][2], "next");
  close(silent);
}

TEST(SingleInstance, ArgumentsThatAreNotUtf8AreHandedOverReplaced) {
  const std::string path = temp_socket("bytes");
  fs::remove(path);
  test::Child first({test::program("single_instance_probe"), path});
  ASSERT_EQ(first.line(), "primary");
  test::Child second({test::program("single_instance_probe"), path, "caf\xE9", "\xFF\xFE"});
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);
  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  ASSERT_EQ(received["args"].size(), 4u);
  EXPECT_EQ(received["args"][2], "caf\uFFFD");
  EXPECT_EQ(received["args"][3], "\uFFFD\uFFFD");
}

TEST(SingleInstance, NeverHandsOverToAnotherUsersSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a socket to another user";
  const std::string path = temp_socket("foreign");
  fs::remove(path);
  leave_stale_socket(path);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  test::Child launch({test::program("single_instance_probe"), path});
  EXPECT_EQ(launch.line(), "unguarded");
  EXPECT_EQ(launch.wait(), 3);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0) << "another user's socket is left alone";
  EXPECT_EQ(st.st_uid, 65534u);
  fs::remove(path);
}

TEST(SingleInstance, NeverAcceptsAHandOverFromAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const std::string path = temp_socket("peer");
  fs::remove(path);
  test::Child first({test::program("single_instance_probe"), path});
  ASSERT_EQ(first.line(), "primary");
  chmod(path.c_str(), 0777);  // even when reachable, a foreign peer is refused
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(8);
    const char msg[] = "{\"args\":[\"intruder\"],\"cwd\":\"/\"}\n";
    if (write(fd, msg, sizeof msg - 1) < 0) _exit(7);
    char ack[4] = {};
    const ssize_t n = read(fd, ack, sizeof ack);
    _exit(n > 0 ? 1 : 0);  // an answer means the instance took it
  }
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0) << "the foreign hand-over got an answer";
  // The instance still takes this user's launch afterwards, and only that one.
  test::Child second({test::program("single_instance_probe"), path, "mine"});
  EXPECT_EQ(second.line(), "handed-over");
  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  ASSERT_EQ(received["args"].size(), 3u);
  EXPECT_EQ(received["args"][2], "mine");
}

TEST(Startup, ConfigurationFailureEndsWithCode101) {
  const std::string path = temp_socket("config");
  fs::remove(path);
  test::Child app({test::program("config_failure_probe")}, {"LUMIVORNE_SINGLE_INSTANCE_SOCKET=" + path});
  const std::string output = app.rest();
  EXPECT_EQ(app.wait(), 101);
  EXPECT_NE(output.find("the generated application context failed during creation"), std::string::npos) << output;
}

}  // namespace
}  // namespace lv
