// lumivorne-monitor: watches the coding agents' own session files and serves what they do on
// 127.0.0.1:9753 for Lumivorne Studio. Started from its monitor folder by install_launchagent.sh.
#include <fmt/format.h>
#include <malloc.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "monitor_program/http_service.h"
#include "monitor_program/line_tail.h"
#include "monitor_program/monitor_core.h"
#include "monitor_program/private_files.h"
#include "monitor_program/program_log.h"

namespace fs = std::filesystem;
using namespace lv::monitor_program;

namespace {

constexpr std::time_t kFullScanSeconds = 60;
constexpr std::time_t kSaveSeconds = 5;
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR;

struct Arguments {
  fs::path folder;
  std::time_t quiet_after = 120;
  std::string error;
};

Arguments parse_arguments(int argc, char** argv) {
  Arguments a;
  std::error_code ec;
  a.folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--folder" && i + 1 < argc) {
      a.folder = argv[++i];
    } else if (arg == "--quiet-after" && i + 1 < argc) {
      a.quiet_after = std::atoll(argv[++i]);
    } else {
      a.error =
          fmt::format("unknown argument {}; usage: lumivorne-monitor [--folder DIR] [--quiet-after SECONDS]", arg);
    }
  }
  return a;
}

// Change notifications for every folder the sources look into, so an appended line is read at once.
class FolderWatch {
 public:
  FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  void watch(const fs::path& folder) {
    if (fd_ < 0 || watched_.contains(folder)) return;
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFileEvents);
    if (wd < 0) return;
    watched_.insert(folder);
    folders_[wd] = folder;
  }
  // Hands each changed file to `changed`; true when a folder appeared or the queue overflowed.
  template <class F>
  bool drain(F&& changed) {
    bool rescan = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) rescan = true;
        const auto it = folders_.find(e->wd);
        if (it == folders_.end()) continue;
        if (e->mask & IN_IGNORED) {
          watched_.erase(it->second);
          folders_.erase(it);
          rescan = true;
          continue;
        }
        if ((e->mask & IN_ISDIR) || (e->mask & IN_DELETE_SELF)) rescan = true;
        if (e->len > 0) changed(it->second / e->name);
      }
    }
    return rescan;
  }

 private:
  int fd_;
  std::set<fs::path> watched_;
  std::map<int, fs::path> folders_;
};

int signal_descriptor() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = parse_arguments(argc, argv);
  if (!args.error.empty()) {
    log_error(args.error);
    return 2;
  }
  keep_files_private(args.folder);
  // The readers' line buffers and parsers are large and short-lived: given back to the system when freed,
  // rather than kept by the allocator at its highest size.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  std::signal(SIGPIPE, SIG_IGN);
  // Blocked before any thread starts, so every thread leaves the stop signals to the main loop.
  const int signals = signal_descriptor();
  log_info(fmt::format("lumivorne-monitor starting (pid {})", ::getpid()));
  // A stop asked for while files are read ends the reading at its next chunk; the main loop then saves
  // and leaves (the signal stays pending for its poll).
  std::thread([signals] {
    pollfd stop{signals, POLLIN, 0};
    while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
    }
    request_stop();
  }).detach();

  MonitorOptions options;
  options.folder = args.folder;
  options.quiet_after = args.quiet_after;
  Monitor monitor(options);
  FolderWatch watch;
  monitor.set_folder_watcher([&](const fs::path& folder) { watch.watch(folder); });

  HttpService http([&monitor] { return monitor.answers(); });
  if (const std::string error = http.listen(); !error.empty()) {
    log_error(fmt::format("cannot listen on 127.0.0.1:{}: {}", kServicePort, error));
    return 1;
  }
  std::thread([&http] { http.serve(); }).detach();
  log_info(fmt::format("lumivorne-monitor serving {} on 127.0.0.1:{}", args.folder.string(), kServicePort));

  monitor.step(true);
  std::time_t last_scan = std::time(nullptr), last_save = 0;
  for (;;) {
    pollfd fds[2] = {{watch.fd(), POLLIN, 0}, {signals, POLLIN, 0}};
    ::poll(fds, 2, 1000);
    if (fds[1].revents & POLLIN) break;
    // The user may change the time zone while the monitor runs: the local day follows it.
    ::tzset();
    const bool rescan = watch.drain([&](const fs::path& path) { monitor.changed(path); });
    const std::time_t now = std::time(nullptr);
    const bool full = rescan || now - last_scan >= kFullScanSeconds;
    if (full) last_scan = now;
    monitor.step(full);
    if (now - last_save >= kSaveSeconds) {
      monitor.save_state();
      last_save = now;
    }
  }
  monitor.save_state();
  log_info("lumivorne-monitor stopping");
  return 0;
}
