/*
 * Gathers the raw facts behind the monitor's status: whether its port accepts a connection, which
 * processes look like the monitor and which sockets they hold, and which mode is set. The process
 * search walks /proc once, narrowing by owner, network namespace and command line before it
 * collects socket inodes. Those inodes let a caller tie a listening socket to a process. Nothing
 * is cached here, so each call looks again.
 */
#include "monitor/monitor_status.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>

#include "monitor/monitor_dir.h"

namespace lv::monitor {
namespace {

constexpr std::string_view kProcessPattern = "lumivorne-monitor";
// Spelled in lower case because the word is lowered before the search.
constexpr std::array<std::string_view, 8> kKnownModes = {"off",   "auto",   "trae",     "codex",
                                                         "zcode", "claude", "deepseek", "workbuddy"};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The command line of one process with its argument separators turned into blanks; empty when unreadable.
std::string command_line_of(int proc_dir, const char* pid) {
  const std::string path = std::string(pid) + "/cmdline";
  const int fd = ::openat(proc_dir, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  // Read in pieces until the end, since a command line can be longer than the buffer; an error
  // ends the loop too and keeps what was read.
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

std::string network_namespace_of(int proc_dir, const std::string& entry) {
  char link[128];
  // readlinkat adds no terminating zero, so its return value gives the length. The text, such as
  // "net:[4026531840]", is equal for two processes in the same namespace.
  const auto n = ::readlinkat(proc_dir, (entry + "/ns/net").c_str(), link, sizeof link);
  return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

// Only a process that shares our loopback can be the one behind 127.0.0.1:9753.
bool shares_my_network(int proc_dir, const char* pid, const std::string& mine) {
  const std::string theirs = network_namespace_of(proc_dir, pid);
  // An unreadable namespace on either side counts as shared, so the process stays a candidate
  // instead of being dropped for lack of permission.
  return mine.empty() || theirs.empty() || theirs == mine;
}

// The inodes of the sockets among one process's open files.
void add_sockets_of(int proc_dir, const char* pid, std::set<std::uint64_t>& sockets) {
  const int fd_dir = ::openat(proc_dir, (std::string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dir < 0) return;
  DIR* fds = ::fdopendir(fd_dir);
  if (!fds) {
    ::close(fd_dir);
    return;
  }
  constexpr std::string_view kPrefix = "socket:[";
  while (dirent* e = ::readdir(fds)) {
    char link[64];
    const auto n = ::readlinkat(fd_dir, e->d_name, link, sizeof link);
    if (n <= 0) continue;
    const std::string_view target(link, static_cast<std::size_t>(n));
    if (!target.starts_with(kPrefix) || !target.ends_with(']')) continue;
    std::uint64_t inode = 0;
    // "socket:[48213]" is 14 characters: the prefix takes 8 and the bracket 1, which leaves the 5
    // digits "48213".
    const auto digits = target.substr(kPrefix.size(), target.size() - kPrefix.size() - 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), inode).ec == std::errc()) sockets.insert(inode);
  }
  ::closedir(fds);  // closes fd_dir too
}

bool owned_by_me(int proc_dir, const char* pid) {
  // A process that ended since the directory was read fails the stat and counts as not ours.
  struct stat st {};
  return ::fstatat(proc_dir, pid, &st, 0) == 0 && st.st_uid == ::getuid();
}

}  // namespace

nlohmann::ordered_json to_json(const MonitorStatus& s) {
  return {{"installed", s.installed}, {"running", s.running}, {"version", s.version}, {"mode", s.mode}};
}

nlohmann::ordered_json to_json(const MonitorIntegrity& i) {
  return {{"ok", i.ok}, {"missing", i.missing}, {"modified", i.modified}};
}

bool monitor_port_open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kMonitorPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // A non-blocking connect usually answers EINPROGRESS; any other error means closed at once.
  if (!open && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // poll reports a refused connection as ready too, so only SO_ERROR being 0 proves that the
    // connect succeeded. A timeout makes poll return 0, which counts as closed.
    open = ::poll(&p, 1, 300) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  ::close(fd);
  return open;
}

MonitorProcesses find_monitor_processes() {
  MonitorProcesses found;
  const int proc_dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The stream gets a duplicate because closedir closes the descriptor it was given, while
  // proc_dir remains the base for the relative lookups. A failed dup ends in the unreadable branch
  // as well.
  DIR* dir = proc_dir < 0 ? nullptr : ::fdopendir(::dup(proc_dir));
  if (!dir) {
    if (proc_dir >= 0) ::close(proc_dir);
    found.readable = false;
    return found;
  }
  const std::string self = std::to_string(::getpid());
  const std::string my_network = network_namespace_of(proc_dir, "self");
  while (dirent* e = ::readdir(dir)) {
    // Entries that do not start with a digit are not processes; this process is left out so that
    // its own command line cannot match.
    if (e->d_name[0] < '0' || e->d_name[0] > '9' || self == e->d_name) continue;
    if (!owned_by_me(proc_dir, e->d_name) || !shares_my_network(proc_dir, e->d_name, my_network)) continue;
    if (command_line_of(proc_dir, e->d_name).find(kProcessPattern) == std::string::npos) continue;
    // Set before the sockets are read: a process whose open files cannot be listed still counts as
    // found, only with no inodes.
    found.found = true;
    add_sockets_of(proc_dir, e->d_name, found.sockets);
  }
  ::closedir(dir);
  ::close(proc_dir);
  return found;
}

std::string current_mode() { return mode_from_text(read_text_file(monitor_dir() / kModeFile)); }

std::string mode_from_text(std::string_view text) {
  // " Claude\n" becomes "claude" and is accepted; an empty text or an unlisted word gives "codex".
  const std::string word = lower(trim(text));
  return std::find(kKnownModes.begin(), kKnownModes.end(), word) != kKnownModes.end() ? word : std::string("codex");
}

MonitorIntegrity integrity() {
  MonitorIntegrity i;
  i.missing = package_missing_files();
  i.ok = i.missing.empty();
  return i;
}

}  // namespace lv::monitor
