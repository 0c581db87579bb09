#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// A name of this test process's own, so that runs side by side never meet.
std::string unique_name(const char* tag) { return "lv_si_" + std::string(tag) + "_" + std::to_string(getpid()); }

socklen_t abstract_address(const std::string& name, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

int connect_to(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr;
  const socklen_t size = abstract_address(name, addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
    close(fd);
    return -1;
  }
  return fd;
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

TEST(SingleInstance, TheNameIsTheIdentifiersAndTheUsers) {
  EXPECT_EQ(single_instance_name("com.lumivorne.studio"), "com_lumivorne_studio_si.sock." + std::to_string(geteuid()));
}

// Launches from sessions that see other folders: without XDG_RUNTIME_DIR, with another one, with a cache
// folder whose path is too long for a socket file's name, without HOME.
TEST(SingleInstance, EveryLaunchOfTheUserMeetsTheRunningInstanceWhateverItsFolders) {
  test::TempFolder root("lv-si-folders");
  const fs::path runtime = root.path / "run", other_runtime = root.path / "other-run";
  const fs::path long_cache = root.path / std::string(120, 'c');
  for (const auto& folder : {runtime, other_runtime}) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  fs::create_directories(long_cache);
  struct Case {
    const char* what;
    std::optional<std::string> runtime, cache, home;
  };
  const std::vector<Case> cases = {
      {"no runtime folder", std::nullopt, (root.path / "cache").string(), root.path.string()},
      {"another runtime folder", other_runtime.string(), std::nullopt, root.path.string()},
      {"a cache path too long for a socket name", std::nullopt, long_cache.string(), root.path.string()},
      {"no folder at all", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<test::Child> first;
    {
      FolderEnvironment env(runtime.string(), std::nullopt, root.path.string());
      first.emplace(std::vector<std::string>{test::program("single_instance_probe"), "--default"});
    }
    ASSERT_EQ(first->line(), "primary");
    FolderEnvironment env(c.runtime, c.cache, c.home);
    test::Child second({test::program("single_instance_probe"), "--default", "again"});
    EXPECT_EQ(second.line(), "handed-over");
    EXPECT_EQ(second.wait(), 0);
    auto received = nlohmann::json::parse(first->line().value_or("{}"));
    ASSERT_EQ(received["args"].size(), 3u);
    EXPECT_EQ(received["args"][2], "again");
    EXPECT_EQ(first->wait(), 0);
  }
}

TEST(SingleInstance, SecondLaunchHandsOverItsArgumentsAndWorkingFolder) {
  const std::string name = unique_name("handover");
  test::Child first({test::program("single_instance_probe"), name});
  ASSERT_EQ(first.line(), "primary");

  test::Child second({test::program("single_instance_probe"), name, "--serial-port", "/dev/ttyX"}, {}, "/tmp");
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);

  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  EXPECT_EQ(received["cwd"], "/tmp");
  ASSERT_EQ(received["args"].size(), 4u);
  EXPECT_EQ(received["args"][2], "--serial-port");
  EXPECT_EQ(received["args"][3], "/dev/ttyX");
  EXPECT_EQ(first.wait(), 0);
}

TEST(SingleInstance, TheNameIsFreeOnceTheRunningInstanceHasEnded) {
  const std::string name = unique_name("ended");
  {
    test::Child first({test::program("single_instance_probe"), name});
    ASSERT_EQ(first.line(), "primary");
  }  // killed, as a crash ends it
  test::Child next({test::program("single_instance_probe"), name});
  EXPECT_EQ(next.line(), "primary");
}

// One launch of the guard in a forked child, held until `gate` closes so that two launches start
// together. Reports 'P' (primary), 'H' (handed over) or 'U' on `report`; a primary then waits for one
// hand-over and reports 'G' when it came.
pid_t launch_at_gate(int gate_read, int gate_write, int report, const std::string& name) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(gate_write);
  char c;
  [[maybe_unused]] auto r = read(gate_read, &c, 1);
  SingleInstance guard;
  std::string message;
  const auto outcome = guard.acquire(name, HandOver{{"probe"}, "/"}, message);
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

TEST(SingleInstance, TwoLaunchesAtOnceMakeExactlyOnePrimary) {
  const std::string name = unique_name("race");
  int rounds_with_one_primary = 0;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    int gate[2], report[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t a = launch_at_gate(gate[0], gate[1], report[1], name);
    const pid_t b = launch_at_gate(gate[0], gate[1], report[1], name);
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
}

// The ways a holder of the name takes no launch: it never listens, its backlog is full, it never answers.
enum class Holding { BoundOnly, FullBacklog, Silent };

// Holds the name as `how` says; answers the descriptors to close, empty when that failed.
std::vector<int> hold(const std::string& name, Holding how) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr;
  const socklen_t size = abstract_address(name, addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
    close(fd);
    return {};
  }
  std::vector<int> held{fd};
  if (how == Holding::BoundOnly) return held;
  if (listen(fd, how == Holding::FullBacklog ? 0 : 8) != 0) return {};
  if (how == Holding::Silent) return held;
  // A backlog of none takes one waiting connection; a second one proves it full.
  for (;;) {
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&addr), size) != 0) {
      const bool full = errno == EAGAIN;
      close(client);
      return full ? held : std::vector<int>{};
    }
    held.push_back(client);
  }
}

struct HoldingCase {
  const char* what;
  Holding how;
};
const HoldingCase kHoldings[] = {{"bound, never listening", Holding::BoundOnly},
                                 {"listening with a full backlog", Holding::FullBacklog},
                                 {"listening, never answering", Holding::Silent}};

// This user's instance that takes no launch: the launch ends with the message, never hangs. A full backlog
// is also what the launches before leave behind a wedged instance.
TEST(SingleInstance, AWedgedRunningInstanceEndsTheLaunchWithAMessage) {
  for (const auto& c : kHoldings) {
    SCOPED_TRACE(c.what);
    const std::string name = unique_name("wedged");
    const std::vector<int> held = hold(name, c.how);
    ASSERT_FALSE(held.empty());
    test::Child launch({test::program("single_instance_probe"), name});
    const std::string output = launch.rest();
    EXPECT_EQ(launch.wait(), 4);
    EXPECT_NE(output.find("did not answer"), std::string::npos) << output;
    for (int fd : held) close(fd);
  }
}

TEST(SingleInstance, AClientThatNeverFinishesItsMessageDoesNotBlockTheNextLaunch) {
  const std::string name = unique_name("silent");
  test::Child first({test::program("single_instance_probe"), name});
  ASSERT_EQ(first.line(), "primary");
  const int silent = connect_to(name);
  ASSERT_GE(silent, 0);
  ASSERT_EQ(write(silent, "{\"args\":", 8), 8);  // and never the rest
  test::Child second({test::program("single_instance_probe"), name, "next"});
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);
  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  ASSERT_EQ(received["args"].size(), 3u);
  EXPECT_EQ(received["args"][2], "next");
  close(silent);
}

TEST(SingleInstance, ArgumentsThatAreNotUtf8AreHandedOverReplaced) {
  const std::string name = unique_name("bytes");
  test::Child first({test::program("single_instance_probe"), name});
  ASSERT_EQ(first.line(), "primary");
  test::Child second({test::program("single_instance_probe"), name, "caf\xE9", "\xFF\xFE"});
  EXPECT_EQ(second.line(), "handed-over");
  EXPECT_EQ(second.wait(), 0);
  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  ASSERT_EQ(received["args"].size(), 4u);
  EXPECT_EQ(received["args"][2], "caf\uFFFD");
  EXPECT_EQ(received["args"][3], "\uFFFD\uFFFD");
}

// Runs `body` in a child as another user; answers the child's exit code.
template <class Body>
int as_another_user(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    _exit(body());
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WEXITSTATUS(st);
}

// Holds `name` as another user in a forked child until it is let go: as `how` says, or without `how` as a
// running instance that takes launches.
struct ForeignHolder {
  pid_t pid = -1;
  int done = -1;  // closing it lets the child end
  bool holding() const { return done >= 0; }
  void let_go() {
    if (done >= 0) close(done);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

ForeignHolder hold_as_another_user(const std::string& name, std::optional<Holding> how) {
  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(done[1]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    char c = 'n';
    std::vector<int> held;
    SingleInstance guard;
    std::optional<Runtime> runtime;
    if (how) {
      held = hold(name, *how);
      if (!held.empty()) c = 'y';
    } else {
      std::string message;
      if (guard.acquire(name, HandOver{{"probe"}, "/"}, message) == SingleInstance::Outcome::Primary) {
        runtime.emplace(1, 1);
        guard.serve(*runtime, [](HandOver) {});
        c = 'y';
      }
    }
    [[maybe_unused]] auto w = write(ready[1], &c, 1);
    [[maybe_unused]] auto r = read(done[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char held = 0;
  const bool ok = read(ready[0], &held, 1) == 1 && held == 'y';
  close(ready[0]);
  ForeignHolder holder{pid, done[1]};
  if (!ok) {
    holder.let_go();
    return {};
  }
  return holder;
}

// Whatever form another user's hold of the name takes, the launch runs without the guard and says so.
TEST(SingleInstance, NeverHandsOverToAnotherUsersListener) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hold the name as another user";
  struct Case {
    const char* what;
    std::optional<Holding> how;
  };
  std::vector<Case> cases = {{"a running instance that answers", std::nullopt}};
  for (const auto& c : kHoldings) cases.push_back({c.what, c.how});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = unique_name("foreign");
    ForeignHolder holder = hold_as_another_user(name, c.how);
    ASSERT_TRUE(holder.holding());
    test::Child launch({test::program("single_instance_probe"), name});
    const std::string output = launch.rest();
    EXPECT_EQ(launch.wait(), 3);
    EXPECT_NE(output.find("unguarded: single-instance socket @" + name + " belongs to another user"), std::string::npos)
        << output;
    holder.let_go();
  }
}

TEST(SingleInstance, NeverAcceptsAHandOverFromAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  const std::string name = unique_name("peer");
  test::Child first({test::program("single_instance_probe"), name});
  ASSERT_EQ(first.line(), "primary");
  const int code = as_another_user([&name] {
    const int fd = connect_to(name);
    if (fd < 0) return 8;
    const char msg[] = "{\"args\":[\"intruder\"],\"cwd\":\"/\"}\n";
    if (write(fd, msg, sizeof msg - 1) < 0) return 7;
    char ack[4] = {};
    const ssize_t n = read(fd, ack, sizeof ack);
    return n > 0 ? 1 : 0;  // an answer means the instance took it
  });
  EXPECT_EQ(code, 0) << "the foreign hand-over got an answer";
  // The instance still takes this user's launch afterwards, and only that one.
  test::Child second({test::program("single_instance_probe"), name, "mine"});
  EXPECT_EQ(second.line(), "handed-over");
  auto received = nlohmann::json::parse(first.line().value_or("{}"));
  ASSERT_EQ(received["args"].size(), 3u);
  EXPECT_EQ(received["args"][2], "mine");
}

TEST(Startup, ConfigurationFailureEndsWithCode101) {
  test::Child app({test::program("config_failure_probe")});
  const std::string output = app.rest();
  EXPECT_EQ(app.wait(), 101);
  EXPECT_NE(output.find("the generated application context failed during creation"), std::string::npos) << output;
}

}  // namespace
}  // namespace lv
