// The monitor program reading a history of agent session files: a cold first read beside reading the same
// bytes plainly (as cat does), a restart, peak memory, how soon an appended line shows, the live answer's time
// while a source is read, and the idle cost with every file watched.
//   monitor_program_bench [--big]   (default: 2,000 files, 500 MB; --big: 8,700 files, 3.3 GB with one 700 MB
//                                    file of snapshot lines)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "monitor_program/http_service.h"
#include "monitor_program/monitor_core.h"

namespace fs = std::filesystem;
using namespace lv::monitor_program;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string iso_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// A Codex session of about `bytes`: turns with reasoning, tool calls and repeated token counts.
void write_codex(const fs::path& file, std::size_t bytes, int n) {
  std::ofstream out(file, std::ios::binary);
  const std::string ts = iso_now();
  out << "{\"timestamp\":\"" << ts << "\",\"type\":\"session_meta\",\"payload\":{\"id\":\"bench-" << n
      << "\",\"cwd\":\"/work/p" << n % 50 << "\",\"source\":\"cli\"}}\n";
  const std::string text(600, 'x');
  long long total = 0;
  for (std::size_t written = 0; written < bytes;) {
    total += 1000;
    std::string lines = "{\"timestamp\":\"" + ts +
                        "\",\"type\":\"response_item\",\"payload\":{\"type\":\"reasoning\",\"summary\":[{\"text\":\"" +
                        text + "\"}]}}\n";
    const std::string count =
        "{\"timestamp\":\"" + ts +
        "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_usage\":"
        "{\"input_tokens\":" +
        std::to_string(total - 100) + ",\"cached_input_tokens\":" + std::to_string(total / 2) +
        ",\"output_tokens\":100,\"total_tokens\":" + std::to_string(total) +
        "},\"last_token_usage\":{\"total_tokens\":1000}}}}\n";
    lines += count + count;
    out << lines;
    written += lines.size();
  }
}

// Claude's file snapshots: long lines that hold no tokens.
void write_snapshots(const fs::path& file, std::size_t bytes) {
  std::ofstream out(file, std::ios::binary);
  const std::string line =
      "{\"type\":\"file-history-snapshot\",\"snapshot\":{\"data\":\"" + std::string(8u << 20, 's') + "\"}}\n";
  for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
}

std::uint64_t cat_bytes(const std::vector<fs::path>& files) {
  std::vector<char> buffer(1 << 17);
  std::uint64_t total = 0;
  for (const auto& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::uint64_t>(n);
    ::close(fd);
  }
  return total;
}

MonitorOptions options_for(const fs::path& home, const fs::path& folder) {
  MonitorOptions o;
  o.folder = folder;
  const std::string h = home.string();
  o.env = [h](const char* name) { return std::string(name) == "HOME" ? h : std::string(); };
  return o;
}

struct ChildFigures {
  double ms = 0;
  double rss_mib = 0;
  double cpu_ms = 0;  // user and system time: the wall time of a loaded machine says little alone
};

// Runs `work` in a child process, so its peak memory is its own.
template <class F>
ChildFigures in_child(F&& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const double cpu_before = static_cast<double>(before.ru_utime.tv_sec + before.ru_stime.tv_sec) * 1e3 +
                              static_cast<double>(before.ru_utime.tv_usec + before.ru_stime.tv_usec) / 1e3;
    const auto start = Clock::now();
    work();
    ChildFigures f{ms_since(start), 0, 0};
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    f.rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    f.cpu_ms = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3) -
               cpu_before;
    [[maybe_unused]] auto n = ::write(pipe_fds[1], &f, sizeof(f));
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ChildFigures f;
  [[maybe_unused]] auto n = ::read(pipe_fds[0], &f, sizeof(f));
  ::close(pipe_fds[0]);
  ::waitpid(pid, nullptr, 0);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const bool big = argc > 1 && std::strcmp(argv[1], "--big") == 0;
  const int files = big ? 8700 : 2000;
  const std::size_t total_bytes = big ? (3300ull << 20) : (500ull << 20);
  const std::size_t snapshot = big ? (700ull << 20) : 0;
  char pattern[] = "/tmp/lv-monitor-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path home = root / "home";
  const fs::path day = home / ".codex/sessions/2026/05/01";
  fs::create_directories(day);
  std::vector<fs::path> paths;
  const std::size_t each = (total_bytes - snapshot) / static_cast<std::size_t>(files);
  for (int i = 0; i < files; ++i) {
    paths.push_back(day / ("rollout-2026-05-01T10-00-00-bench-" + std::to_string(i) + ".jsonl"));
    write_codex(paths.back(), each, i);
  }
  if (snapshot > 0) {
    paths.push_back(home / ".claude/projects/-work-p/snapshots.jsonl");
    fs::create_directories(paths.back().parent_path());
    write_snapshots(paths.back(), snapshot);
  }
  const auto cat_start = Clock::now();
  timespec cat_cpu0{}, cat_cpu1{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cat_cpu0);
  const std::uint64_t bytes = cat_bytes(paths);
  const double cat_ms = ms_since(cat_start);
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cat_cpu1);
  const double cat_cpu_ms = static_cast<double>(cat_cpu1.tv_sec - cat_cpu0.tv_sec) * 1e3 +
                            static_cast<double>(cat_cpu1.tv_nsec - cat_cpu0.tv_nsec) / 1e6;

  const fs::path folder = root / "monitor";
  fs::create_directories(folder);
  std::ofstream(folder / "harness_mode.txt") << "codex";
  const ChildFigures cold = in_child([&] {
    Monitor m(options_for(home, folder));
    m.step(true);
    m.save_state();
  });
  const ChildFigures restart = in_child([&] {
    Monitor m(options_for(home, folder));
    m.step(true);
  });

  Monitor m(options_for(home, folder));
  m.step(true);
  // An appended line: read and answered.
  const long long before = m.answers()->live["tokens_today"].value("codex", 0LL);
  std::ofstream(paths.front(), std::ios::app)
      << "{\"timestamp\":\"" << iso_now()
      << "\",\"type\":\"event_msg\",\"payload\":{\"type\":\"token_count\",\"info\":{\"total_token_usage\":"
         "{\"total_tokens\":999999999,\"cached_input_tokens\":0}}}}\n";
  const auto append_start = Clock::now();
  m.changed(paths.front());
  m.step(false);
  const double append_ms = ms_since(append_start);
  const bool appended = m.answers()->live["tokens_today"].value("codex", 0LL) > before;

  // The live answer's time while another monitor reads the whole history from the start.
  std::vector<double> answer_us;
  {
    const fs::path other = root / "monitor-2";
    fs::create_directories(other);
    std::atomic<bool> reading{true};
    std::thread reader([&] {
      Monitor cold_monitor(options_for(home, other));
      cold_monitor.step(true);
      reading = false;
    });
    const std::string head = "GET /live HTTP/1.1\r\nHost: 127.0.0.1:9753";
    while (reading || answer_us.size() < 1000) {
      const auto start = Clock::now();
      const auto answer = answer_request(head, *m.answers(), "2026-05-01T00:00:00Z");
      answer_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (answer.body.empty()) break;
    }
    reader.join();
  }
  std::sort(answer_us.begin(), answer_us.end());
  const double p99_ms = answer_us[answer_us.size() * 99 / 100] / 1000.0;

  // Idle: one step a second, a full listing every minute.
  timespec cpu0{}, cpu1{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  const int idle_steps = 60;
  for (int i = 0; i < idle_steps - 1; ++i) m.step(false);
  m.step(true);
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  const double cpu_s =
      static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
  const double idle_pct = cpu_s / idle_steps * 100.0;

  std::printf("monitor program, %d files, %.0f MB\n", static_cast<int>(paths.size()), static_cast<double>(bytes) / 1e6);
  std::printf("  cat of the same bytes        %9.1f ms (CPU %.1f ms)\n", cat_ms, cat_cpu_ms);
  std::printf("  cold first read              %9.1f ms (%.2fx cat), CPU %.1f ms (%.2fx cat), peak RSS %.1f MiB\n",
              cold.ms, cold.ms / cat_ms, cold.cpu_ms, cold.cpu_ms / std::max(cat_cpu_ms, 0.001), cold.rss_mib);
  std::printf("  restart                      %9.1f ms, peak RSS %.1f MiB\n", restart.ms, restart.rss_mib);
  std::printf("  appended line to answer      %9.3f ms (%s)\n", append_ms, appended ? "counted" : "NOT counted");
  std::printf("  live answer while reading    p99 %.3f ms over %zu answers\n", p99_ms, answer_us.size());
  std::printf("  idle, every file watched     %9.3f %% of one core\n", idle_pct);
  const std::string prefix = big ? "monitor.big." : "monitor.";
  lv::bench::record_figure((prefix + "cold.ms").c_str(), cold.ms);
  lv::bench::record_figure((prefix + "cold.cpu.ms").c_str(), cold.cpu_ms);
  lv::bench::record_figure((prefix + "cat.ms").c_str(), cat_ms);
  lv::bench::record_figure((prefix + "cat.cpu.ms").c_str(), cat_cpu_ms);
  lv::bench::record_figure((prefix + "restart.ms").c_str(), restart.ms);
  lv::bench::record_figure((prefix + "rss.mib").c_str(), std::max(cold.rss_mib, restart.rss_mib));
  lv::bench::record_figure((prefix + "append.ms").c_str(), append_ms);
  lv::bench::record_figure((prefix + "live.p99.ms").c_str(), p99_ms);
  lv::bench::record_figure((prefix + "idle.pct").c_str(), idle_pct);
  fs::remove_all(root);
  return 0;
}
