// The child-process helper against real programs: exit codes, signals, captured streams, the output cap,
// missing programs, the working folder, the time limit that kills the whole process group, and a program
// started without waiting with variables of its own.
#include "core/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_folder.h"

namespace lv {
namespace {

using namespace std::chrono_literals;

ChildResult sh(const std::string& script, std::chrono::milliseconds limit = 10s, std::size_t cap = 1 << 20) {
  return run_child({{"sh", "-c", script}, {}, limit, cap});
}

// A process that is gone or only waits to be reaped.
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  stat >> pid_field >> name >> state;
  return state == "Z";
}

bool ends_within(pid_t pid, std::chrono::seconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!ended(pid) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  return ended(pid);
}

TEST(ChildProcess, OutcomesOfFinishedRuns) {
  struct Case {
    std::string script;
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"echo out; echo err >&2", 0, std::nullopt, "out\n", "err\n"},
      {"printf 'no line end'; exit 3", 3, std::nullopt, "no line end", ""},
      {"echo failing >&2; exit 1", 1, std::nullopt, "", "failing\n"},
      {"kill -TERM $$", std::nullopt, SIGTERM, "", ""},
      {"read line && echo got || echo none", 0, std::nullopt, "none\n", ""},  // standard input is empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const auto r = sh(c.script);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.succeeded(), c.exit_code == 0);
  }
}

TEST(ChildProcess, MissingProgramIsNotStarted) {
  for (const std::string program : {"/nonexistent/lv-program", "lv-no-such-program-on-path"}) {
    const auto r = run_child({{program}});
    EXPECT_FALSE(r.started) << program;
    EXPECT_EQ(r.start_error, "No such file or directory") << program;
    EXPECT_FALSE(r.exit_code);
    EXPECT_FALSE(r.succeeded());
  }
  EXPECT_FALSE(run_child({}).started);
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged) {
  const auto r = run_child({{"printf", "%s|", "a b", "$HOME", "'; rm -rf x", ""}});
  EXPECT_EQ(r.out, "a b|$HOME|'; rm -rf x||");
}

TEST(ChildProcess, RunsInTheGivenFolder) {
  test::TempFolder t("lv-child");
  const std::filesystem::path& dir = t.path;
  const auto r = run_child({{"pwd"}, dir});
  EXPECT_EQ(r.out, dir.string() + "\n");
  const auto missing = run_child({{"pwd"}, dir / "missing"});
  EXPECT_FALSE(missing.started);
}

// The detached program is not waited for: it reports through a pipe, which the read waits on.
TEST(ChildProcess, DetachedProgramGetsTheGivenVariablesOnTopOfOurs) {
  test::TempFolder t("lv-child");
  const std::filesystem::path pipe = t.path / "report";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ::setenv("LV_KEPT", "ours", 1);
  ::setenv("LV_REPLACED", "ours", 1);
  ASSERT_TRUE(start_detached({"sh", "-c", "printf '%s %s' \"$LV_KEPT\" \"$LV_REPLACED\" > \"$0\"", pipe.string()},
                             {{"LV_REPLACED", "given"}})
                  .ok());
  std::ifstream report(pipe);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(report), {}), "ours given");
  ::unsetenv("LV_KEPT");
  ::unsetenv("LV_REPLACED");
  EXPECT_EQ(start_detached({"lv-no-such-program"}).error(), "No such file or directory");
}

TEST(ChildProcess, OutputBeyondTheCapIsDropped) {
  const auto r = sh("head -c 200000 /dev/zero | tr '\\0' a; head -c 5000 /dev/zero >&2", 10s, 1000);
  EXPECT_EQ(r.exit_code, 0);  // the program was never blocked by a full pipe
  EXPECT_EQ(r.out, std::string(1000, 'a'));
  EXPECT_TRUE(r.out_truncated);
  EXPECT_EQ(r.err.size(), 1000u);
  EXPECT_TRUE(r.err_truncated);
}

TEST(ChildProcess, TimeLimitKillsTheWholeGroup) {
  const auto started = std::chrono::steady_clock::now();
  const auto r = sh("sleep 30 & echo $!; wait", 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_FALSE(r.exit_code);
  ASSERT_FALSE(r.out.empty());
  const pid_t grandchild = std::stoi(r.out);
  EXPECT_TRUE(ends_within(grandchild, 10s));
}

TEST(ChildProcess, ExitIsNotHeldUpByADescendantKeepingTheOutputOpen) {
  // The descendant leaves the group, so only the exit of the program itself can end the run.
  const auto r = sh("setsid sleep 30 & echo $!", 5s);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_FALSE(r.out.empty());
  const pid_t detached = std::stoi(r.out);
  ::kill(detached, SIGKILL);
  EXPECT_TRUE(ends_within(detached, 10s));
}

}  // namespace
}  // namespace lv
