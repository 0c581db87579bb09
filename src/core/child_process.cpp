/*
 * Starts programs with posix_spawn, either captured and limited in time or detached. A captured
 * run gives the child the write ends of two pipes, then polls the read ends together with a pidfd
 * until the child is reaped or the deadline passes. At the deadline the child's process group is
 * killed and the child reaped. Both ways of starting share the same attributes, environment and
 * argument building; a detached child is reaped by a thread of its own.
 */
#include "core/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <thread>

namespace lv {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  // -1 means closed. The collecting loop closes the read end through a pointer to this field and
  // resets it, so the destructor does not close the same number twice.
  int read = -1, write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  ~Pipe() {
    close_read();
    close_write();
  }
};

// What the child starts with: its own process group, no blocked signals, default dispositions.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    // Group 0 makes the child the leader of a new group whose id is its pid, which is what lets
    // run_child signal the group as -pid.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The values set above take effect only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

struct SpawnFiles {
  posix_spawn_file_actions_t actions;
  SpawnFiles(const Pipe& out, const Pipe& err, const std::filesystem::path& cwd) {
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: the pipe ends must be copied to 1 and 2 before
    // everything from 3 up is closed. The copies lose the close-on-exec flag that the pipes were
    // opened with.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  }
  ~SpawnFiles() { posix_spawn_file_actions_destroy(&actions); }
};

// This process's environment with `overrides` applied; `pointers` is what exec takes.
struct ChildEnvironment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;
  explicit ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    // Matches the whole name up to the '=': an override of PATH drops "PATH=/bin" but keeps
    // "PATHS=x".
    auto overridden = [&overrides](std::string_view entry) {
      for (const auto& [name, value] : overrides)
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
          return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (!overridden(*e)) entries.emplace_back(*e);
    // An override is skipped when the same name follows later in the list: A=1, A=2 leaves only
    // A=2.
    for (std::size_t i = 0; i < overrides.size(); ++i) {
      bool later = false;
      for (std::size_t j = i + 1; j < overrides.size(); ++j) later = later || overrides[j].first == overrides[i].first;
      if (!later) entries.push_back(overrides[i].first + "=" + overrides[i].second);
    }
    // Taken only once `entries` is complete, since growing the vector moves the strings and would
    // leave these pointers dangling.
    for (auto& e : entries) pointers.push_back(e.data());
    pointers.push_back(nullptr);
  }
};

// The pointers borrow the strings of `argv`, which must outlive them; exec needs the null at the
// end.
std::vector<char*> argument_pointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const auto& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawnp when the program has no slash in its name, else posix_spawn; answers the error number.
int spawn(pid_t& pid, const std::vector<char*>& argv, const posix_spawn_file_actions_t* files,
          const posix_spawnattr_t* attributes, char* const* env) {
  const bool search = std::string_view(argv[0]).find('/') == std::string_view::npos;
  return search ? ::posix_spawnp(&pid, argv[0], files, attributes, argv.data(), env)
                : ::posix_spawn(&pid, argv[0], files, attributes, argv.data(), env);
}

// Points into run_child's pipe and result, so copies of a Capture still update the same
// descriptor, text and flag.
struct Capture {
  int* fd;
  std::string* text;
  bool* truncated;
};

// Reads what is there now; answers false once the stream has ended.
bool read_some(const Capture& c, std::size_t cap) {
  char buffer[16384];
  // Loops until the pipe is empty, which needs a non-blocking descriptor: on a blocking one the
  // read would hang while the child is silent.
  for (;;) {
    const auto n = ::read(*c.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    // With a cap of 10 and 8 bytes held, a read of 5 keeps 2 and sets the flag. Reading goes on
    // past the cap so that the child does not block on a full pipe.
    const auto room = cap - std::min(cap, c.text->size());
    const auto keep = std::min(room, static_cast<std::size_t>(n));
    c.text->append(buffer, keep);
    if (keep < static_cast<std::size_t>(n)) *c.truncated = true;
  }
}

void record_status(int status, ChildResult& result) {
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

int wait_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Collects output until the child exits or the limit passes; answers whether it exited in time.
bool collect_until_exit(pid_t pid, Capture out, Capture err, Clock::time_point deadline, std::size_t cap, int& status) {
  // A pidfd becomes readable when the child ends, so poll wakes at once even if the child wrote
  // nothing or closed its output.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool exited = false;
  while (!exited) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    // The cast rounds down; without the added millisecond the last fraction before the deadline
    // would give a timeout of 0 and a busy loop.
    auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (pidfd < 0) wait_ms = std::min<long long>(wait_ms, 10);  // no pidfd: look at the child now and then
    pollfd fds[3];
    nfds_t n = 0;
    for (const auto& c : {out, err})
      if (*c.fd >= 0) fds[n++] = {*c.fd, POLLIN, 0};
    if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
    if (::poll(fds, n, static_cast<int>(wait_ms)) < 0 && errno != EINTR) break;
    // Both streams are tried whatever poll reported. An ended one is closed and left out of the
    // next poll, which would otherwise return immediately each time.
    for (const auto& c : {out, err})
      if (*c.fd >= 0 && !read_some(c, cap)) {
        ::close(*c.fd);
        *c.fd = -1;
      }
    // This also reaps the child, after which its pid may be reused and must not be signalled.
    exited = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  if (pidfd >= 0) ::close(pidfd);
  if (!exited) return false;
  // Whatever it wrote before it ended is in the pipes; descendants that keep them open are not waited for.
  for (const auto& c : {out, err})
    if (*c.fd >= 0) read_some(c, cap);
  return true;
}

}  // namespace

ChildResult run_child(const ChildRun& run) {
  ChildResult result;
  if (run.argv.empty()) {
    result.start_error = std::strerror(EINVAL);
    return result;
  }
  Pipe out, err;
  if (!out.open() || !err.open()) {
    result.start_error = std::strerror(errno);
    return result;
  }
  const auto argv = argument_pointers(run.argv);
  const ChildEnvironment env(run.env);

  const SpawnAttributes attributes;
  const SpawnFiles files(out, err, run.cwd);
  pid_t pid = -1;
  const int spawn_error = spawn(pid, argv, &files.actions, &attributes.attr, env.pointers.data());
  // The parent's copies of the write ends must go, or the read ends would not report the end of
  // the stream after the child has closed its own.
  out.close_write();
  err.close_write();
  if (spawn_error != 0) {
    result.start_error = std::strerror(spawn_error);
    return result;
  }
  result.started = true;
  ::fcntl(out.read, F_SETFL, O_NONBLOCK);
  ::fcntl(err.read, F_SETFL, O_NONBLOCK);

  int status = 0;
  const auto deadline = Clock::now() + run.time_limit;
  if (collect_until_exit(pid, {&out.read, &result.out, &result.out_truncated},
                         {&err.read, &result.err, &result.err_truncated}, deadline, run.output_cap, status)) {
    record_status(status, result);
    return result;
  }
  result.timed_out = true;
  ::kill(-pid, SIGKILL);
  // The child was not reaped before the kill, so its pid still belonged to it; waiting now keeps
  // it from staying a zombie.
  record_status(wait_blocking(pid), result);
  return result;
}

Result<void> start_detached(const std::vector<std::string>& program,
                            const std::vector<std::pair<std::string, std::string>>& env) {
  if (program.empty()) return Result<void>::failure(std::strerror(EINVAL));
  const auto argv = argument_pointers(program);
  const ChildEnvironment child_env(env);
  const SpawnAttributes attributes;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Only standard input is replaced; 1 and 2 are left alone and so stay shared with this process.
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  pid_t pid = -1;
  const int error = spawn(pid, argv, &files, &attributes.attr, child_env.pointers.data());
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) return Result<void>::failure(std::strerror(error));
  // The thread holds nothing but the pid and lasts as long as the program does; without it the
  // ended child would remain a zombie.
  std::thread([pid] { wait_blocking(pid); }).detach();
  return Result<void>::success();
}

}  // namespace lv
