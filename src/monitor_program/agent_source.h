#pragma once
// One coding agent's files: where they are, which of them changed, and what reading them taught.
#include <simdjson.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "monitor_program/agent_session.h"
#include "monitor_program/file_index.h"
#include "monitor_program/line_tail.h"

namespace lv::monitor_program {

enum class Agent { codex, claude, qwen };

std::string_view agent_id(Agent agent);

struct WatchedFile {
  TailPosition position;
  SessionRecord session;
  std::time_t mtime = 0;
  std::uint64_t size = 0;
  long long skipped = 0;             // malformed lines passed by
  std::string error;                 // why the file could not be read, while it cannot
  bool present = true;               // not found since the last listing: counted until the next one
  std::uint64_t first_line_key = 0;  // of its first line: tells other content from the same written anew
};

// An agent's files by path (the path's bytes: a path object costs several times its text in memory).
using FileMap = std::map<std::string, WatchedFile, std::less<>>;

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
  // Files no longer found fold into the gone files' figures. True when anything was learnt.
  bool scan(const std::function<void(const std::filesystem::path&)>& visit_folder);
  // Reads one file the system said changed; true when anything was learnt.
  bool refresh(const std::filesystem::path& path);
  // Whether a path is one of this agent's session files or its index.
  bool owns(const std::filesystem::path& file) const;

  SourceHealth health() const;
  FileMap& files() { return files_; }
  const FileMap& files() const { return files_; }
  // What the answers need of the files, kept as they change.
  const FileIndex& index() const { return index_; }
  // Codex's thread names from its session index.
  const std::map<std::string, std::string>& thread_names() const { return thread_names_; }
  std::map<std::string, std::string>& thread_names() { return thread_names_; }
  TailPosition& index_position() { return index_position_; }
  const TailPosition& index_position() const { return index_position_; }
  // The latest time any task file changed, or 0.
  std::time_t last_active() const;

  // What the files that are gone counted, by day.
  const DayTally& gone_days() const { return gone_days_; }
  DayTally& gone_days() { return gone_days_; }
  ResponseLedger& responses() { return *responses_; }
  // Gives a restored file its place among this agent's files.
  void restore(const std::string& path, WatchedFile file);

  // What changed since the last call, for saving: the numbers of changed files and of files dropped, and
  // whether the gone files' figures changed.
  std::set<std::uint32_t> take_changed_files() { return std::exchange(changed_files_, {}); }
  std::vector<std::uint32_t> take_dropped_files() { return std::exchange(dropped_files_, {}); }
  bool take_gone_days_changed() { return std::exchange(gone_days_changed_, false); }
  void mark_gone_days_changed() { gone_days_changed_ = true; }
  // Marks a file changed outside reading (a slot's task looked at).
  void touch(const WatchedFile& file) { changed_files_.insert(file.session.file_number); }

 private:
  struct Reading;
  // A file's write time and size as listed before it is read: what a writer adds meanwhile is read next time.
  struct FileSeen {
    std::time_t mtime;
    std::uint64_t size;
  };
  // Reads what is new in a file, its part in the index taken out before and added back after.
  bool read_file(const std::filesystem::path& path, WatchedFile& file, FileSeen seen, simdjson::dom::parser& parser);
  bool read_lines(const std::filesystem::path& path, WatchedFile& file, FileSeen seen, simdjson::dom::parser& parser);
  void read_side_by_side(std::vector<Reading>& readings, bool& changed);
  bool read_index(const std::filesystem::path& path);
  bool is_session_file(const std::filesystem::path& file) const;
  void list_files(const std::filesystem::path& root, std::vector<std::string>& out,
                  const std::function<void(const std::filesystem::path&)>& visit_folder) const;
  void resolve_roots();
  struct Unlisted;
  // Gives a known record (`match`: the same file under another path, or a twin) its new path.
  WatchedFile& adopt(FileMap::iterator match, const std::string& path, std::uint64_t device, std::uint64_t inode);
  WatchedFile& add_file(const std::string& path);
  void fold(WatchedFile& file);
  void drop(FileMap::iterator it, bool fold_tokens);
  void fresh_session(WatchedFile& file);
  bool reads_later(const Reading& r) const;
  // Codex: the highest running total known of a session, in its files here or gone.
  long long known_total(const std::string& id) const;
  // Codex: what a session's first line lets be looked up: the totals its gone copies counted, its parent's.
  void learn_known_totals(SessionRecord& session) const;
  // Codex: the sessions' totals, for files read side by side to look up while others change.
  void snapshot_totals();

  Agent agent_;
  std::vector<std::filesystem::path> roots_;
  std::vector<std::filesystem::path> real_roots_;  // each once, links resolved
  FileMap files_;
  FileIndex index_;  // follows `files_`: each change there is noted here
  std::shared_ptr<ResponseLedger> responses_ = std::make_shared<ResponseLedger>();
  DayTally gone_days_;
  std::uint32_t next_number_ = 1;
  std::unique_ptr<std::mutex> shared_mutex_ =
      std::make_unique<std::mutex>();  // the gone files' figures, the file numbers and the index, while files are
                                       // read side by side
  std::set<std::uint32_t> changed_files_;
  std::vector<std::uint32_t> dropped_files_;
  bool gone_days_changed_ = false;
  std::map<std::string, std::string> thread_names_;
  std::optional<std::unordered_map<std::string, long long>> present_totals_;
  TailPosition index_position_;
  std::vector<std::string> missing_roots_;
  simdjson::dom::parser parser_;
};

}  // namespace lv::monitor_program
