#pragma once
// One coding agent's files: where they are, which of them changed, and what reading them taught.
#include <simdjson.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "monitor_program/agent_session.h"
#include "monitor_program/line_tail.h"

namespace lv::monitor_program {

enum class Agent { codex, claude, qwen };

std::string_view agent_id(Agent agent);

struct WatchedFile {
  TailPosition position;
  SessionRecord session;
  std::time_t mtime = 0;
  std::uint64_t size = 0;
  long long skipped = 0;  // malformed lines passed by
  std::string error;      // why the file could not be read, while it cannot
  bool present = true;    // gone files keep the tokens they held
};

struct SourceHealth {
  bool ok = true;
  std::string error;
};

// The environment the agents' own folders are found from.
using Environment = std::function<std::string(const char*)>;
Environment process_environment();

class AgentSource {
 public:
  AgentSource(Agent agent, const Environment& env);

  Agent agent() const { return agent_; }
  const std::vector<std::filesystem::path>& roots() const { return roots_; }

  // Lists the agent's files and reads what changed in each; `visit_folder` sees every folder looked into.
  // True when anything was learnt.
  bool scan(const std::function<void(const std::filesystem::path&)>& visit_folder);
  // Reads one file the system said changed; true when anything was learnt.
  bool refresh(const std::filesystem::path& path);
  // Whether a path is one of this agent's session files or its index.
  bool owns(const std::filesystem::path& file) const;

  SourceHealth health() const;
  std::map<std::filesystem::path, WatchedFile>& files() { return files_; }
  const std::map<std::filesystem::path, WatchedFile>& files() const { return files_; }
  // Codex's thread names from its session index.
  const std::map<std::string, std::string>& thread_names() const { return thread_names_; }
  std::map<std::string, std::string>& thread_names() { return thread_names_; }
  TailPosition& index_position() { return index_position_; }
  const TailPosition& index_position() const { return index_position_; }
  // The latest time any task file changed, or 0.
  std::time_t last_active() const;
  // Whether the last scan read up to every file's end (false while a large file is still being read).
  bool caught_up() const { return caught_up_; }

 private:
  bool read_file(const std::filesystem::path& path, WatchedFile& file, std::time_t mtime, std::uint64_t size);
  bool read_index(const std::filesystem::path& path);
  bool is_session_file(const std::filesystem::path& file) const;
  void list_files(const std::filesystem::path& root, std::vector<std::filesystem::path>& out,
                  const std::function<void(const std::filesystem::path&)>& visit_folder) const;

  Agent agent_;
  std::vector<std::filesystem::path> roots_;
  std::map<std::filesystem::path, WatchedFile> files_;
  std::map<std::string, std::string> thread_names_;
  TailPosition index_position_;
  std::vector<std::string> missing_roots_;
  bool caught_up_ = true;
  simdjson::dom::parser parser_;
};

}  // namespace lv::monitor_program
