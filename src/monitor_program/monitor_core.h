#pragma once
// The monitor's whole state: the agents' sources, the control files, the slots and the token totals, turned
// into the answers of the HTTP service. Driven by one thread; the answers are handed over as finished values.
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "monitor_program/agent_processes.h"
#include "monitor_program/agent_source.h"
#include "monitor_program/window_raise.h"

namespace lv::monitor_program {

struct MonitorOptions {
  std::filesystem::path folder;  // the monitor folder: control files in, logs and tallies out
  Environment env = process_environment();
  std::time_t quiet_after = 120;  // seconds without writes before a session without its process is offline
  std::function<std::vector<AgentProcess>()> processes = [] { return find_agent_processes(); };
  std::function<RaiseOutcome(pid_t)> raise = raise_window_of;
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };
};

// The answers, ready to serve; `live` lacks only its `updated`.
// clang-tidy takes the implicit constructors of a struct of JSON values for ones that must not throw.
struct Answers {  // NOLINT(bugprone-exception-escape)
  nlohmann::json live;
  nlohmann::json harness_history;
  nlohmann::json history;
};

class Monitor {
 public:
  explicit Monitor(MonitorOptions options);

  // One pass: control files, changed agent files (all of them when `full_scan`), slot lines, the tallies.
  void step(bool full_scan);
  // A file the system reported changed; read on the next step.
  void changed(const std::filesystem::path& path);
  // Every folder the sources looked into, for the caller's change notifications.
  void set_folder_watcher(std::function<void(const std::filesystem::path&)> watch) { watch_ = std::move(watch); }

  std::shared_ptr<const Answers> answers() const;
  // Writes what restarting needs, when it changed.
  void save_state();

 private:
  struct Task {
    std::string agent;
    const std::string* path = nullptr;
    const WatchedFile* file = nullptr;
  };
  bool read_controls();  // true when the mode or the map changed
  void read_slot_lines();
  void activate_slot(int slot);
  bool update_processes(bool force);  // true when the list was refreshed
  std::string followed_agent(bool& mapped, int& layer) const;
  std::vector<Task> recent_tasks(const std::string& agent) const;
  int state_of(const std::string& agent, const std::filesystem::path& path, const WatchedFile& file) const;
  pid_t process_of(const std::string& agent, const std::filesystem::path& path, const WatchedFile& file) const;
  std::string title_of(const std::string& agent, const WatchedFile& file) const;
  AgentSource* source(std::string_view agent);
  void publish();
  nlohmann::json live_answer();
  void write_tallies(const nlohmann::json& today, const nlohmann::json& today_new, const nlohmann::json& threads);
  void write_history(bool now);  // `now`: whatever time passed since the last write
  void load_state();
  void load_kept_history();
  void fold_kept_history();

  MonitorOptions options_;
  std::vector<AgentSource> sources_;
  std::function<void(const std::filesystem::path&)> watch_ = [](const std::filesystem::path&) {};
  std::vector<std::filesystem::path> pending_;
  std::string mode_ = "codex";
  std::map<int, std::string> layers_;
  std::map<std::string, std::string> control_problems_;  // by control file: why it could not be read
  TailPosition commands_;
  std::map<std::string, std::vector<std::string>> slots_;  // by agent
  std::vector<AgentProcess> processes_;
  std::time_t processes_at_ = 0;
  nlohmann::json history_ = nlohmann::json::object();  // day -> agent -> count
  // What daily_history.json held when the journal could not vouch for every day: day -> agent -> count. Until
  // the first listing has recounted the files, no figure is served below it and the history is not written.
  std::map<std::string, std::map<std::string, long long>> kept_history_;
  bool history_held_ = false;
  std::string written_daily_, written_history_;
  std::time_t history_written_at_ = 0;
  bool state_dirty_ = true;
  bool journal_written_ = false;
  std::uint64_t journal_size_ = 0, journal_whole_size_ = 0;

  mutable std::mutex answers_mutex_;
  std::shared_ptr<const Answers> answers_;
};

}  // namespace lv::monitor_program
