// The monitor program as built, run as the user's service runs it (a private HOME and monitor folder), over a
// heavy user's agent history: the first full read beside `cat` of the same files, cold (page cache dropped)
// and warm; a restart to the full answer; peak memory in every phase; the live answer's time while reading;
// and what one agent appending a line a second costs (CPU and bytes written to the monitor folder); how soon a
// stop ends it, mid-read and at rest; and the same over archives made to hurt (--hostile-only: just those).
//   monitor_program_bench [--scale F] [--minute SECONDS] [--program PATH] [--history FOLDER] [--hostile-only]
// --scale 1 (the default, or LV_MONITOR_BENCH_SCALE) is the heavy user: about 9,000 files and 3.4 GB, written
// once into FOLDER (default LV_MONITOR_HISTORY or /tmp/lv-monitor-history) and used again by later runs;
// --scale 0.01 checks the bench itself in a minute. --minute shortens the appending minute.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent_history.h"
#include "figures.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned short kPort = 9753;
constexpr auto kFirstPolls = std::chrono::milliseconds(20);
constexpr auto kLaterPolls = std::chrono::milliseconds(100);
constexpr auto kHeld = std::chrono::milliseconds(1500);  // an answer unchanged this long may be the full one
constexpr auto kTargetWait = std::chrono::seconds(30);   // after its last change, for an answer that is not the target
constexpr auto kAppPoll = std::chrono::seconds(3);       // how often the application reads /live
constexpr double kBusyShare = 0.2;  // of a core, polls included: still at work, no need to look for rest
constexpr double kQuietCpuMs = 50;  // CPU in a second without requests below which the program rests
constexpr auto kSettleTimeout = std::chrono::minutes(20);

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string iso_now_ms() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t s = std::chrono::system_clock::to_time_t(now);
  const long ms =
      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return text;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// ---- the program's port: its own network namespace when root, so nothing else on the machine answers ----

std::string private_network() {
  if (::geteuid() != 0) return "the machine's network (not root)";
  if (::unshare(CLONE_NEWNET) != 0) return std::string("the machine's network (unshare: ") + std::strerror(errno) + ")";
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0 &&
                  (lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP), ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0);
  if (fd >= 0) ::close(fd);
  return up ? "a network namespace of its own" : "a network namespace without loopback";
}

// ---- HTTP, as the application asks ----

struct Reply {
  int status = 0;
  std::string body;
  std::size_t wire = 0;  // bytes the program sent
};

Reply get(const std::string& path) {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return reply;
  }
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:9753\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  reply.wire = all.size();
  const auto end = all.find("\r\n\r\n");
  if (all.size() < 12 || end == std::string::npos) return reply;
  reply.status = std::atoi(all.c_str() + 9);
  reply.body = all.substr(end + 4);
  return reply;
}

// What the application shows: every day's figures and today's.
struct Answer {
  json history;
  json today;
  json today_new;
  bool operator==(const Answer&) const = default;
};

std::optional<Answer> fetch_answer(std::vector<double>* live_ms = nullptr, std::size_t* wire = nullptr) {
  const auto start = Clock::now();
  const Reply live = get("/live");
  if (live_ms != nullptr && live.status == 200) live_ms->push_back(ms_between(start, Clock::now()));
  const Reply history = live.status == 200 ? get("/history") : Reply{};
  if (wire != nullptr) *wire += live.wire + history.wire;
  if (history.status != 200) return std::nullopt;
  const json l = json::parse(live.body, nullptr, false), h = json::parse(history.body, nullptr, false);
  if (!l.is_object() || h.is_discarded()) return std::nullopt;
  return Answer{h, l.value("tokens_today", json()), l.value("tokens_today_new", json())};
}

long long tokens_today(const std::string& agent, std::size_t* wire = nullptr) {
  const Reply live = get("/live");
  if (wire != nullptr) *wire += live.wire;
  const json l = json::parse(live.body, nullptr, false);
  if (!l.is_object() || !l.contains("tokens_today") || !l["tokens_today"].is_object()) return -1;
  return l["tokens_today"].value(agent, -1LL);
}

// ---- the program's process, read from /proc ----

double cpu_ms(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 0; fields >> field; ++i) {
    if (i == 11) utime = std::stoull(field);
    if (i == 12) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double peak_mib(pid_t pid) {
  std::istringstream status(read_text("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The high-water mark starts again from what the process holds now.
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

struct Io {
  std::uint64_t wchar = 0, write_bytes = 0;
};

Io io_of(pid_t pid) {
  Io io;
  std::istringstream text(read_text("/proc/" + std::to_string(pid) + "/io"));
  for (std::string key; text >> key;) {
    if (key == "wchar:") text >> io.wchar;
    if (key == "write_bytes:") text >> io.write_bytes;
  }
  return io;
}

class Program {
 public:
  Program(const fs::path& exe, const fs::path& home, const fs::path& folder) : started_(Clock::now()) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::clearenv();
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("TZ", "UTC", 1);
      ::setenv("PATH", "/usr/bin:/bin", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      const int log = ::open((folder / "monitor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::execl(exe.c_str(), exe.c_str(), "--folder", folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Program() { stop(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Stops it as the service manager does; the peak memory of its whole life, stopping included. (The high-water
  // mark is read until the process lets its memory go: the child's ru_maxrss would count the bench's own pages
  // from before the exec.)
  double stop() {
    if (pid_ <= 0) return 0;
    double peak = peak_mib(pid_);
    const auto asked = Clock::now();
    ::kill(pid_, SIGTERM);
    for (double now; (now = peak_mib(pid_)) > 0;) {
      peak = std::max(peak, now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    }
    ::waitpid(pid_, nullptr, 0);
    stop_ms_ = ms_between(asked, Clock::now());
    pid_ = 0;
    return peak;
  }
  // From the stop signal until the process was gone, at the last stop.
  double stop_ms() const { return stop_ms_; }

 private:
  pid_t pid_ = 0;
  Clock::time_point started_;
  double stop_ms_ = 0;
};

// ---- one phase: from the program's start until it rests ----

struct Phase {
  double answer_ms = -1;  // start to the full answer (the target, or the answer's last change)
  bool reached = false;   // the target was served
  double settled_ms = 0;  // start until it rested
  double cpu_ms = 0;
  double peak_mib = 0;
  Answer answer;
  std::vector<double> live_ms;
};

// Whether the program rests: two seconds without requests, each costing it less than kQuietCpuMs, and the
// same answer after each (a program may wait on a disk flush between its reading and its answer).
bool rests(const Program& program, const Answer& answer) {
  for (int second = 0; second < 2; ++second) {
    const double cpu0 = cpu_ms(program.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (cpu_ms(program.pid()) - cpu0 >= kQuietCpuMs) return false;
    const auto now = fetch_answer();
    if (!now || !(*now == answer)) return false;
  }
  return true;
}

// Polls the answers until they stop changing and the program rests, after the answer held for a while. Polls come every
// 20 ms in the first two seconds (a restart's answer), then every 100 ms, so that answering does not slow a long read
// much.
// Lets the program read until it has used `cpu_limit_ms` of CPU, or until it rests (its CPU still for
// half a second): a small history is read whole in less.
void read_for(const Program& program, double cpu_limit_ms) {
  double last_cpu = -1;
  auto still_since = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!program.alive()) return;
    const double cpu = cpu_ms(program.pid());
    if (cpu >= cpu_limit_ms) return;
    if (cpu > last_cpu) {
      last_cpu = cpu;
      still_since = Clock::now();
    } else if (Clock::now() - still_since >= std::chrono::milliseconds(500)) {
      return;
    }
  }
}

Phase watch(const Program& program, const std::optional<Answer>& target) {
  Phase phase;
  std::optional<Answer> last;
  Clock::time_point changed = program.started();
  // The CPU it used in about the last second, polls included: a program at work spends far more than they cost.
  std::pair<Clock::time_point, double> mark{program.started(), 0};
  double recent_share = 1;
  for (;;) {
    const auto since_start = Clock::now() - program.started();
    std::this_thread::sleep_for(since_start < std::chrono::seconds(2) ? kFirstPolls : kLaterPolls);
    if (!program.alive()) {
      std::fprintf(stderr, "the monitor program ended early (see its monitor.log)\n");
      std::exit(1);
    }
    if (auto a = fetch_answer(&phase.live_ms)) {
      const auto at = Clock::now();
      if (!last || !(*a == *last)) {
        last = std::move(a);
        changed = at;
        phase.answer_ms = ms_between(program.started(), at);
      }
      if (target && !phase.reached && *last == *target) {
        phase.reached = true;
        phase.answer_ms = ms_between(program.started(), at);
      }
    }
    const auto now = Clock::now();
    if (now - mark.first >= std::chrono::seconds(1)) {
      const double cpu = cpu_ms(program.pid());
      recent_share = (cpu - mark.second) / ms_between(mark.first, now);
      mark = {now, cpu};
    }
    const bool held = last && now - changed >= (target && !phase.reached ? kTargetWait : kHeld);
    if (held && recent_share < kBusyShare && rests(program, *last)) {
      phase.settled_ms = ms_between(program.started(), now);
      break;
    }
    if (now - program.started() > kSettleTimeout) {
      std::fprintf(stderr, "the monitor program did not rest within %d minutes\n",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(kSettleTimeout).count()));
      phase.settled_ms = ms_between(program.started(), now);
      break;
    }
  }
  if (target && !phase.reached) phase.answer_ms = ms_between(program.started(), changed);
  phase.cpu_ms = cpu_ms(program.pid());
  phase.peak_mib = peak_mib(program.pid());
  phase.answer = *last;
  return phase;
}

// ---- cat and the page cache ----

struct CatRun {
  double ms = 0;
  double cpu_ms = 0;
};

CatRun cat(const std::vector<fs::path>& files) {
  CatRun run;
  const auto start = Clock::now();
  for (std::size_t at = 0; at < files.size();) {
    std::vector<const char*> argv{"cat", "--"};
    std::size_t length = 0;
    for (; at < files.size() && length < (512u << 10); ++at) {
      argv.push_back(files[at].c_str());
      length += files[at].native().size() + 1;
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execvp("cat", const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.cpu_ms += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  }
  run.ms = ms_between(start, Clock::now());
  return run;
}

double cached_gb() {
  std::istringstream meminfo(read_text("/proc/meminfo"));
  for (std::string line; std::getline(meminfo, line);)
    if (line.rfind("Cached:", 0) == 0) return std::stod(line.substr(7)) / 1024.0 / 1024.0;
  return 0;
}

// Empties the page cache of the history (the whole machine's where allowed); says how.
std::string drop_page_cache(const std::vector<fs::path>& files, const fs::path& program) {
  ::sync();
  const double before = cached_gb();
  std::string how;
  // A short run leaves the rest of the machine's cache alone.
  if (const int fd = lv::bench::short_run() ? -1 : ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC); fd >= 0) {
    if (::write(fd, "3", 1) == 1) how = "drop_caches";
    ::close(fd);
  }
  if (how.empty()) {
    how = "posix_fadvise(DONTNEED) per file";
    std::vector<fs::path> all = files;
    all.push_back(program);
    for (const auto& f : all) {
      const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
  char text[96];
  std::snprintf(text, sizeof(text), " (page cache %.1f -> %.1f GB)", before, cached_gb());
  return how + text;
}

// ---- one agent at work: a Claude session that grows by a line a second ----

class LiveSession {
 public:
  explicit LiveSession(const fs::path& home)
      : folder_(home / ".claude/projects/-home-u-live"), file_(folder_ / "b1e55ed0-0000-4000-8000-000000000001.jsonl") {
    fs::create_directories(folder_);
    line(head("user") + ",\"message\":{\"role\":\"user\",\"content\":\"Make the parser faster\"}" + tail() + "}");
  }
  ~LiveSession() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  static void remove_left_over(const fs::path& home) {
    std::error_code ec;
    fs::remove_all(home / ".claude/projects/-home-u-live", ec);
  }

  // The next line of the session: a response's partial line, its final line, then the tool's result.
  void next() {
    switch (step_++ % 3) {
      case 0:
        ++response_;
        assistant(5, "null");
        break;
      case 1:
        assistant(300 + response_ % 97, "\"tool_use\"");
        break;
      default:
        line(head("user") + ",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"toolu_" +
             std::to_string(response_) + "\",\"type\":\"tool_result\",\"content\":\"ok: 12 tests passed\"}]}" + tail() +
             "}");
    }
  }
  // Today's figure of a reader that keeps each response's largest line.
  long long expected() const {
    long long sum = 0;
    for (const auto& [id, total] : largest_) sum += total;
    return sum;
  }

 private:
  static constexpr long long kInput = 6, kCreation = 800, kRead = 42000;
  std::string head(const char* type) const {
    return "{\"parentUuid\":\"live-" + std::to_string(step_) +
           "\",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"/home/u/live\",\"sessionId\":\"b1e55ed0-0000-"
           "4000-8000-000000000001\",\"version\":\"2.0.37\",\"gitBranch\":\"main\",\"type\":\"" +
           type + "\"";
  }
  std::string tail() const {
    return ",\"uuid\":\"live-" + std::to_string(step_ + 1) + "\",\"timestamp\":\"" + iso_now_ms() + "\"";
  }
  void assistant(long long output, const char* stop) {
    const std::string id = "msg_live" + std::to_string(response_);
    line(head("assistant") + ",\"message\":{\"model\":\"claude-sonnet-4-5-20250929\",\"id\":\"" + id +
         "\",\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"tool_use\",\"id\":\"toolu_" +
         std::to_string(response_) + "\",\"name\":\"Bash\",\"input\":{\"command\":\"npm test\"}}],\"stop_reason\":" +
         stop + ",\"usage\":{\"input_tokens\":" + std::to_string(kInput) +
         ",\"cache_creation_input_tokens\":" + std::to_string(kCreation) +
         ",\"cache_read_input_tokens\":" + std::to_string(kRead) + ",\"output_tokens\":" + std::to_string(output) +
         "}},\"requestId\":\"req_live" + std::to_string(response_) + "\"" + tail() + "}");
    long long& largest = largest_[id];
    largest = std::max(largest, kInput + kCreation + kRead + output);
  }
  void line(const std::string& text) { std::ofstream(file_, std::ios::binary | std::ios::app) << text << "\n"; }

  fs::path folder_, file_;
  int step_ = 0;
  int response_ = 0;
  std::map<std::string, long long> largest_;
};

// What the program writes into its folder: each file's replacements and in-place writes.
class FolderWrites {
 public:
  explicit FolderWrites(const fs::path& folder) : folder_(folder), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY);
  }
  ~FolderWrites() { ::close(fd_); }
  FolderWrites(const FolderWrites&) = delete;
  FolderWrites& operator=(const FolderWrites&) = delete;

  void drain() {
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof(buffer))) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len == 0) continue;
        const std::string name = e->name;
        if (name.starts_with(".")) continue;  // a replacement's temporary file
        if (e->mask & IN_MOVED_TO) ++replaced_[name];
        if (e->mask & IN_MODIFY) ++modified_[name];
      }
    }
  }
  std::string report() const {
    std::string text;
    std::error_code ec;
    for (const auto& [name, times] : replaced_)
      text += "      " + name + " replaced " + std::to_string(times) + " times (now " +
              std::to_string(fs::file_size(folder_ / name, ec) / 1024) + " KiB)\n";
    for (const auto& [name, times] : modified_)
      if (!replaced_.contains(name))
        text += "      " + name + " written to in place " + std::to_string(times) + " times\n";
    return text.empty() ? "      nothing\n" : text;
  }

 private:
  fs::path folder_;
  int fd_;
  std::map<std::string, int> replaced_, modified_;
};

struct Options {
  double scale = 1;
  int minute = 60;
  bool hostile_only = false;  // only the phase over hostile archives (to set an earlier build beside this one)
  fs::path program = fs::path(LV_BINARY_DIR) / "resources/monitor/linux/lumivorne-monitor";
  fs::path history = "/tmp/lv-monitor-history";
};

Options parse_options(int argc, char** argv) {
  Options o;
  if (lv::bench::short_run()) {
    o.scale = 0.01;
    o.minute = 3;
  }
  if (const char* s = std::getenv("LV_MONITOR_BENCH_SCALE")) o.scale = std::atof(s);
  if (const char* h = std::getenv("LV_MONITOR_HISTORY")) o.history = h;
  if (const char* p = std::getenv("LV_MONITOR_PROGRAM")) o.program = p;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool valued = i + 1 < argc;
    if (arg == "--hostile-only")
      o.hostile_only = true;
    else if (valued && arg == "--scale")
      o.scale = std::atof(argv[++i]);
    else if (valued && arg == "--minute")
      o.minute = std::max(3, std::atoi(argv[++i]));
    else if (valued && arg == "--program")
      o.program = argv[++i];
    else if (valued && arg == "--history")
      o.history = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: monitor_program_bench [--scale F] [--minute SECONDS] [--program PATH] [--history FOLDER] "
                   "[--hostile-only]\n");
      std::exit(2);
    }
  }
  if (!(o.scale > 0)) o.scale = 1;
  return o;
}

fs::path new_monitor_folder(const fs::path& run, const char* name) {
  const fs::path folder = run / name;
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(folder / "harness_mode.txt") << "auto\n";
  return folder;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(static_cast<double>(values.size()) * p))];
}

void print_phase(const char* name, const Phase& p, const char* against = nullptr, double floor_ms = 0) {
  std::printf("  %-30s %9.1f ms", name, p.answer_ms);
  if (against != nullptr) std::printf(" (%.2fx %s)", p.answer_ms / floor_ms, against);
  if (!p.reached && against == nullptr) std::printf(" (the full answer NEVER came)");
  std::printf(", rested after %.1f s, CPU %.1f s (%.1f cores), peak RSS %.1f MiB\n", p.settled_ms / 1000,
              p.cpu_ms / 1000, p.cpu_ms / std::max(p.settled_ms, 1.0), p.peak_mib);
}

// ---- archives made to hurt: windows far past Codex's own, one expanding to 512 GiB, beside a large file ----

// A session's lines, about `bytes` of them, as Codex writes a long session.
std::string codex_lines(const std::string& id, std::size_t bytes) {
  std::string text = R"({"timestamp":"2026-05-01T08:00:00Z","type":"session_meta","payload":{"id":")" + id +
                     R"(","cwd":"/home/u/app","originator":"codex_cli_rs","cli_version":"0.50.0","source":"cli"}})"
                     "\n";
  const std::string said(900, 'w');
  for (long long total = 1000; text.size() < bytes; total += 1000) {
    text += R"({"timestamp":"2026-05-01T08:00:01Z","type":"response_item","payload":{"type":"message","role":)"
            R"("assistant","content":[{"type":"output_text","text":")" +
            said + "\"}]}}\n";
    text += R"({"timestamp":"2026-05-01T08:00:01Z","type":"event_msg","payload":{"type":"token_count","info":)"
            R"({"total_token_usage":{"input_tokens":)" +
            std::to_string(total) + R"(,"cached_input_tokens":0,"output_tokens":0,"total_tokens":)" +
            std::to_string(total) +
            R"(},"last_token_usage":{"total_tokens":1000}},"rate_limits":{}}})"
            "\n";
  }
  return text;
}

// A zstd frame of run-length blocks, four bytes each for 128 KiB: `bytes` of file that expand 32,768 times.
std::string expanding_frame(std::size_t bytes) {
  std::string frame("\x28\xb5\x2f\xfd", 4);
  frame += '\x00';                     // no content size, no checksum, no dictionary
  frame += static_cast<char>(7 << 3);  // a 128 KiB window: blocks of 128 KiB
  const std::size_t blocks = (bytes - frame.size()) / 4;
  frame.reserve(frame.size() + blocks * 4);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint32_t header = (131072u << 3) | (1u << 1) | (b + 1 == blocks ? 1u : 0u);
    frame += static_cast<char>(header & 0xff);
    frame += static_cast<char>((header >> 8) & 0xff);
    frame += static_cast<char>((header >> 16) & 0xff);
    frame += '{';
  }
  return frame;
}

// Compressed by the zstd command from a pipe, so that the frame declares no size and keeps the whole window.
bool write_wide_archive(const fs::path& file, const std::string& text) {
  const std::string command = "zstd -q --long=27 -c > '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "w");
  if (pipe == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), pipe) == text.size();
  return ::pclose(pipe) == 0 && written;
}

void hostile_phase(const Options& options, const fs::path& run) {
  const fs::path home = run / "hostile-home";
  const fs::path archives = home / ".codex/archived_sessions";
  const fs::path live = home / ".codex/sessions/2026/05/01";
  fs::create_directories(archives);
  fs::create_directories(live);
  for (int n = 1; n <= 8; ++n) {
    const std::string id = "wide-" + std::to_string(n);
    if (!write_wide_archive(archives / ("rollout-2026-05-01T08-00-0" + std::to_string(n) + "-" + id + ".jsonl.zst"),
                            codex_lines(id, 24u << 20))) {
      std::printf("  hostile archives: the zstd command failed (Debian package zstd)\n");
      return;
    }
  }
  std::ofstream(archives / "rollout-2026-05-01T07-00-00-bomb.jsonl.zst", std::ios::binary)
      << expanding_frame(16u << 20);
  std::ofstream(live / "rollout-2026-05-01T09-00-00-large.jsonl", std::ios::binary) << codex_lines("large", 256u << 20);
  std::printf("  hostile: 8 archives with a 128 MiB window, one of 16 MB expanding to 512 GiB, a 256 MB file\n");

  Phase read;
  double rest_stop_ms = 0;
  std::string health;
  {
    Program program(options.program, home, new_monitor_folder(run, "hostile"));
    read = watch(program, std::nullopt);
    const Reply answer = get("/live");
    const json l = json::parse(answer.body, nullptr, false);
    if (l.is_object() && l.contains("sources")) health = l["sources"]["codex"].value("error", "");
    read.peak_mib = std::max(read.peak_mib, program.stop());
    rest_stop_ms = program.stop_ms();
  }
  read.reached = true;  // no answer to wait for: the phase ends when the program rests
  print_phase("hostile archives, read", read);
  std::printf("    codex source: %s\n", health.empty() ? "ok" : health.c_str());
  // Stopped while the archives are being read: the service manager's stop must end it at once.
  double reading_stop_ms = 0, reading_peak = 0;
  {
    Program program(options.program, home, new_monitor_folder(run, "hostile-stopped"));
    read_for(program, 300);
    reading_peak = program.stop();
    reading_stop_ms = program.stop_ms();
  }
  std::printf("  %-30s %9.1f ms while reading (peak RSS %.1f MiB), %.1f ms at rest\n", "stop, hostile archives",
              reading_stop_ms, reading_peak, rest_stop_ms);
  lv::bench::record_figure("monitor.hostile.ms", read.settled_ms);
  lv::bench::record_figure("monitor.hostile.cpu.ms", read.cpu_ms);
  lv::bench::record_figure("monitor.rss.hostile.mib", std::max(read.peak_mib, reading_peak));
  lv::bench::record_figure("monitor.stop.hostile.ms", reading_stop_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known, also into a log
  std::signal(SIGPIPE, SIG_IGN);
  if (!fs::exists(options.program)) {
    std::fprintf(stderr, "no monitor program at %s\n", options.program.c_str());
    return 1;
  }
  const std::string network = private_network();
  if (get("/live").status != 0) {
    std::fprintf(stderr, "something already answers on 127.0.0.1:%u; stop it or run as root\n", kPort);
    return 1;
  }

  if (options.hostile_only) {
    char pattern[] = "/tmp/lv-monitor-bench-XXXXXX";
    const fs::path run = ::mkdtemp(pattern);
    std::printf("monitor program %s\n", options.program.c_str());
    hostile_phase(options, run);
    std::error_code ec;
    fs::remove_all(run, ec);
    return 0;
  }
  std::string error;
  lv::bench::AgentHistory history = lv::bench::agent_history(options.history, options.scale, error);
  if (!error.empty()) {
    std::fprintf(stderr, "cannot write the agent history: %s\n", error.c_str());
    return 1;
  }
  LiveSession::remove_left_over(history.home);
  std::erase_if(history.files,
                [](const fs::path& f) { return f.native().find("/-home-u-live/") != std::string::npos; });

  char pattern[] = "/tmp/lv-monitor-bench-XXXXXX";
  const fs::path run = ::mkdtemp(pattern);
  std::printf("monitor program %s\n", options.program.c_str());
  std::printf("  history %s: %zu files, %.2f GB on disk, %.2f GB of lines, %.0f %% of them in the largest tenth\n",
              history.home.c_str(), history.files.size(), static_cast<double>(history.disk_bytes) / 1e9,
              static_cast<double>(history.line_bytes) / 1e9, history.top_tenth_share * 100);
  std::printf("    (%s)\n", history.counts.c_str());
  std::printf("  run in %s, TZ=UTC, monitor folders in %s\n", network.c_str(), run.c_str());

  // cat of the same files, cold then warm.
  const std::string dropped = drop_page_cache(history.files, options.program);
  std::printf("  cold: %s\n", dropped.c_str());
  const CatRun cat_cold = cat(history.files);
  const CatRun cat_warm = cat(history.files);
  std::printf("  %-30s %9.1f ms, CPU %.1f ms\n", "cat, cold", cat_cold.ms, cat_cold.cpu_ms);
  std::printf("  %-30s %9.1f ms, CPU %.1f ms\n", "cat, warm", cat_warm.ms, cat_warm.cpu_ms);

  // The first full read, cold and warm, each into a new monitor folder.
  drop_page_cache(history.files, options.program);
  Phase cold;
  {
    Program program(options.program, history.home, new_monitor_folder(run, "first-cold"));
    cold = watch(program, std::nullopt);
    cold.peak_mib = std::max(cold.peak_mib, program.stop());
  }
  const fs::path folder = new_monitor_folder(run, "monitor");
  Phase warm;
  {
    Program program(options.program, history.home, folder);
    warm = watch(program, std::nullopt);
    warm.peak_mib = std::max(warm.peak_mib, program.stop());
  }
  // Stopped in the middle of a first read: the service manager's stop ends it at once.
  double reading_stop_ms = 0;
  {
    Program program(options.program, history.home, new_monitor_folder(run, "first-stopped"));
    read_for(program, 1000);
    warm.peak_mib = std::max(warm.peak_mib, program.stop());
    reading_stop_ms = program.stop_ms();
  }
  std::printf("  %-30s %9.1f ms, after a second of reading\n", "stop, first read", reading_stop_ms);
  const bool same_answer = cold.answer == warm.answer;
  print_phase("first read, cold", cold, "cat", cat_cold.ms);
  print_phase("first read, warm", warm, "cat", cat_warm.ms);
  if (!same_answer) std::printf("  the cold and the warm first read gave DIFFERENT answers\n");
  std::printf("  %-30s p99 %.2f ms over %zu answers\n", "live answer while reading", percentile(cold.live_ms, 0.99),
              cold.live_ms.size());

  // Restarts over what the warm read saved: warm, then cold; the cold one stays for the minute.
  Phase restart_warm;
  {
    Program program(options.program, history.home, folder);
    restart_warm = watch(program, warm.answer);
    restart_warm.peak_mib = std::max(restart_warm.peak_mib, program.stop());
  }
  print_phase("restart to the full answer, warm", restart_warm);
  drop_page_cache(history.files, options.program);
  Program program(options.program, history.home, folder);
  const Phase restart_cold = watch(program, warm.answer);
  print_phase("restart to the full answer, cold", restart_cold);

  // At rest, read by the application every 3 s.
  const pid_t pid = program.pid();
  const int idle_seconds = std::max(3, options.minute / 3);
  const double idle_cpu0 = cpu_ms(pid);
  const auto idle_start = Clock::now();
  while (Clock::now() - idle_start < std::chrono::seconds(idle_seconds)) {
    (void)get("/live");
    std::this_thread::sleep_for(kAppPoll);
  }
  const double idle_pct = (cpu_ms(pid) - idle_cpu0) / ms_between(idle_start, Clock::now()) * 100;
  std::printf("  %-30s %9.2f %% of a core\n", "at rest, every file watched", idle_pct);

  // One agent appending a line a second, the application reading /live every 3 s.
  double line_pct = 0, written_mb = 0, storage_mb = 0, line_peak = 0, append_ms = 0;
  {
    LiveSession live(history.home);
    FolderWrites writes(folder);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the new file seen, before counting
    writes.drain();
    reset_peak(pid);
    std::size_t wire = 0;
    const Io io0 = io_of(pid);
    const double cpu0 = cpu_ms(pid);
    const auto start = Clock::now();
    auto next_read = start;
    for (int i = 0; i < options.minute; ++i) {
      std::this_thread::sleep_until(start + std::chrono::seconds(i));
      live.next();
      if (Clock::now() >= next_read) {
        (void)tokens_today("claude", &wire);
        next_read += kAppPoll;
      }
      writes.drain();
    }
    std::this_thread::sleep_until(start + std::chrono::seconds(options.minute));
    const double seconds = ms_between(start, Clock::now()) / 1000;
    const Io io1 = io_of(pid);
    line_pct = (cpu_ms(pid) - cpu0) / (seconds * 1000) * 100;
    written_mb = static_cast<double>(io1.wchar - io0.wchar - std::min<std::uint64_t>(wire, io1.wchar - io0.wchar)) /
                 1e6 * 60 / seconds;
    storage_mb = static_cast<double>(io1.write_bytes - io0.write_bytes) / 1e6 * 60 / seconds;
    line_peak = peak_mib(pid);
    writes.drain();
    long long counted = -1;
    for (int tries = 0; tries < 250 && counted != live.expected(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      counted = tokens_today("claude");
    }
    std::printf("  %-30s %9.2f %% of a core, %.3f MB a minute written (%.3f MB to storage), peak RSS %.1f MiB\n",
                "one line a second", line_pct, written_mb, storage_mb, line_peak);
    std::printf("    today's Claude figure %lld (%s %lld)\n", counted,
                counted == live.expected() ? "as expected:" : "EXPECTED", live.expected());
    std::printf("    the monitor folder in that minute:\n%s", writes.report().c_str());

    // How soon a line shows in the live answer.
    std::vector<double> latencies;
    for (int i = 0; i < 6; ++i) {
      const long long before = tokens_today("claude");
      live.next();
      live.next();
      const auto written = Clock::now();
      while (tokens_today("claude") == before && Clock::now() - written < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      latencies.push_back(ms_between(written, Clock::now()));
      live.next();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    append_ms = percentile(latencies, 0.5);
    std::printf("  %-30s %9.1f ms (median of %zu)\n", "appended line to answer", append_ms, latencies.size());
  }
  const double final_peak = program.stop();
  std::printf("  %-30s %9.1f ms, at rest\n", "stop", program.stop_ms());
  hostile_phase(options, run);
  std::error_code ec;
  fs::remove_all(run, ec);

  const double peak =
      std::max({cold.peak_mib, warm.peak_mib, restart_warm.peak_mib, restart_cold.peak_mib, line_peak, final_peak});
  std::printf("  %-30s %9.1f MiB\n", "peak RSS, every phase", peak);
  using lv::bench::record_figure;
  record_figure("monitor.files", static_cast<double>(history.files.size()));
  record_figure("monitor.disk.gb", static_cast<double>(history.disk_bytes) / 1e9);
  record_figure("monitor.cat.cold.ms", cat_cold.ms);
  record_figure("monitor.cat.warm.ms", cat_warm.ms);
  record_figure("monitor.cold.ms", cold.answer_ms);
  record_figure("monitor.warm.ms", warm.answer_ms);
  record_figure("monitor.restart.ms", restart_warm.answer_ms);
  record_figure("monitor.restart.cold.ms", restart_cold.answer_ms);
  record_figure("monitor.rss.cold.mib", cold.peak_mib);
  record_figure("monitor.rss.warm.mib", warm.peak_mib);
  record_figure("monitor.rss.restart.mib", std::max(restart_warm.peak_mib, restart_cold.peak_mib));
  record_figure("monitor.rss.line.mib", line_peak);
  record_figure("monitor.rss.mib", peak);
  record_figure("monitor.live.p99.ms", percentile(cold.live_ms, 0.99));
  record_figure("monitor.idle.pct", idle_pct);
  record_figure("monitor.line.cpu.pct", line_pct);
  record_figure("monitor.line.written.mb", written_mb);
  record_figure("monitor.append.ms", append_ms);
  record_figure("monitor.stop.reading.ms", reading_stop_ms);
  return 0;
}
