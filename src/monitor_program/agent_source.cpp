#include "monitor_program/agent_source.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "monitor_program/line_readers.h"

namespace fs = std::filesystem;

namespace lv::monitor_program {
namespace {

// Session folders lie at most this deep below an agent's root (Codex: sessions/YYYY/MM/DD).
constexpr int kMaxDepth = 4;

std::vector<fs::path> agent_roots(Agent agent, const Environment& env) {
  const fs::path home = env("HOME");
  std::vector<fs::path> roots;
  switch (agent) {
    case Agent::codex:
      roots.push_back(!env("CODEX_HOME").empty() ? fs::path(env("CODEX_HOME")) : home / ".codex");
      break;
    case Agent::claude: {
      const std::string list = env("CLAUDE_CONFIG_DIR");
      for (std::size_t at = 0; at < list.size();) {
        const auto comma = std::min(list.find(',', at), list.size());
        if (comma > at) roots.emplace_back(list.substr(at, comma - at));
        at = comma + 1;
      }
      if (roots.empty()) {
        roots.push_back(home / ".claude");
        const std::string xdg = env("XDG_CONFIG_HOME");
        roots.push_back((xdg.empty() ? home / ".config" : fs::path(xdg)) / "claude");
      }
      break;
    }
    case Agent::qwen:
      if (!env("QWEN_RUNTIME_DIR").empty())
        roots.emplace_back(env("QWEN_RUNTIME_DIR"));
      else
        roots.push_back(!env("QWEN_HOME").empty() ? fs::path(env("QWEN_HOME")) : home / ".qwen");
      break;
  }
  return roots;
}

std::vector<std::string_view> session_folders(Agent agent) {
  if (agent == Agent::codex) return {"sessions", "archived_sessions"};
  return {"projects"};
}

bool ends_with(const fs::path& path, std::string_view suffix) { return path.native().ends_with(suffix); }

struct FileStat {
  bool ok = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::time_t mtime = 0;
};

FileStat stat_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), st.st_mtime};
}

}  // namespace

std::string_view agent_id(Agent agent) {
  switch (agent) {
    case Agent::codex:
      return "codex";
    case Agent::claude:
      return "claude";
    case Agent::qwen:
      return "qwen";
  }
  return "";
}

Environment process_environment() {
  return [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
}

AgentSource::AgentSource(Agent agent, const Environment& env) : agent_(agent), roots_(agent_roots(agent, env)) {}

bool AgentSource::is_session_file(const fs::path& file) const {
  if (!ends_with(file, ".jsonl")) return false;
  const std::string name = file.filename().string();
  switch (agent_) {
    case Agent::codex:
      return name.starts_with("rollout-");
    case Agent::claude:
      return true;
    case Agent::qwen: {
      const std::string parent = file.parent_path().filename().string();
      return parent == "chats" || parent == "archive";
    }
  }
  return false;
}

bool AgentSource::owns(const fs::path& file) const {
  for (const auto& root : roots_) {
    if (agent_ == Agent::codex && file == root / "session_index.jsonl") return true;
    for (auto folder : session_folders(agent_)) {
      const fs::path base = root / folder;
      const auto [end, at] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
      if (end == base.end() && is_session_file(file)) return true;
    }
  }
  return false;
}

void AgentSource::list_files(const fs::path& root, std::vector<fs::path>& out,
                             const std::function<void(const fs::path&)>& visit_folder) const {
  std::error_code ec;
  visit_folder(root);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto type = it->symlink_status(ec).type();
    if (type == fs::file_type::directory) {
      if (it.depth() >= kMaxDepth - 1)
        it.disable_recursion_pending();
      else
        visit_folder(it->path());
    } else if (type == fs::file_type::regular && is_session_file(it->path())) {
      out.push_back(it->path());
    }
  }
}

bool AgentSource::scan(const std::function<void(const fs::path&)>& visit_folder) {
  std::vector<fs::path> found;
  missing_roots_.clear();
  for (const auto& root : roots_) {
    bool any = false;
    for (auto folder : session_folders(agent_)) {
      std::error_code ec;
      if (!fs::is_directory(root / folder, ec)) continue;
      any = true;
      list_files(root / folder, found, visit_folder);
    }
    if (!any) missing_roots_.push_back((root / session_folders(agent_).front()).string());
    // The root itself is watched so that a session folder made later is seen at once.
    std::error_code ec;
    if (fs::is_directory(root, ec)) visit_folder(root);
  }
  bool changed = false;
  if (agent_ == Agent::codex)
    for (const auto& root : roots_) changed |= read_index(root / "session_index.jsonl");
  // A session that is in both folders is read from the live one.
  std::set<std::string> live_names;
  for (const auto& path : found)
    if (path.parent_path().filename() != "archived_sessions") live_names.insert(path.filename().string());
  std::set<fs::path> listed;
  caught_up_ = true;
  for (const auto& path : found) {
    if (path.parent_path().filename() == "archived_sessions" && live_names.contains(path.filename().string())) continue;
    listed.insert(path);
    changed |= refresh(path);
  }
  for (auto& [path, file] : files_) {
    if (file.present && !listed.contains(path)) {
      file.present = false;
      file.session.recent.clear();
      changed = true;
    }
  }
  return changed;
}

bool AgentSource::refresh(const fs::path& path) {
  if (agent_ == Agent::codex && path.filename() == "session_index.jsonl") return read_index(path);
  const FileStat st = stat_file(path);
  if (!st.ok) {
    auto it = files_.find(path);
    if (it == files_.end() || !it->second.present) return false;
    it->second.present = false;
    return true;
  }
  WatchedFile& file = files_[path];
  const bool same = file.present && file.position.inode == st.inode && file.position.device == st.device &&
                    file.size == st.size && file.mtime == st.mtime && file.error.empty();
  if (same && file.position.offset <= st.size) return false;
  file.present = true;
  return read_file(path, file, st.mtime, st.size);
}

bool AgentSource::read_file(const fs::path& path, WatchedFile& file, std::time_t mtime, std::uint64_t size) {
  bool changed = false;
  const auto reader = agent_ == Agent::codex    ? read_codex_line
                      : agent_ == Agent::claude ? read_claude_line
                                                : read_qwen_line;
  const auto on_line = [&](std::string_view line) {
    if (is_bulk_record(line)) return;
    if (reader(parser_, line, file.session) == LineOutcome::malformed) ++file.skipped;
    changed = true;
  };
  const auto on_long_line = [&](std::string_view head) {
    if (!is_bulk_record(head)) ++file.skipped;
  };
  for (;;) {
    const TailRead read = read_new_lines(path, file.position, on_line, on_long_line);
    if (read.restarted) {
      // Replaced or cut shorter: what it holds now is read again from its start.
      file.session = SessionRecord{};
      file.skipped = 0;
      changed = true;
      continue;
    }
    if (!read.error.empty()) {
      changed |= file.error != read.error;
      file.error = read.error;
      return changed;
    }
    if (!read.more) break;
  }
  file.error.clear();
  // A newer write time alone changes which agent worked last.
  changed |= file.mtime != mtime;
  file.mtime = mtime;
  file.size = size;
  SessionRecord& s = file.session;
  if (s.id.empty()) s.id = path.stem().string();
  if (agent_ == Agent::claude &&
      (path.filename().string().starts_with("agent-") || path.native().find("/subagents/") != std::string::npos))
    s.is_task = false;
  return changed;
}

bool AgentSource::read_index(const fs::path& path) {
  if (!stat_file(path).ok) return false;
  bool changed = false;
  const auto on_line = [&](std::string_view line) {
    ThreadName entry = read_codex_index_line(parser_, line);
    if (entry.id.empty() || entry.name.empty()) return;
    thread_names_[entry.id] = std::move(entry.name);
    changed = true;
  };
  for (;;) {
    const TailRead read = read_new_lines(path, index_position_, on_line, [](std::string_view) {});
    if (read.restarted) {
      thread_names_.clear();
      continue;
    }
    if (!read.more) break;
  }
  return changed;
}

SourceHealth AgentSource::health() const {
  if (missing_roots_.size() == roots_.size() && !roots_.empty()) {
    const char* variable = agent_ == Agent::codex    ? "CODEX_HOME"
                           : agent_ == Agent::claude ? "CLAUDE_CONFIG_DIR"
                                                     : "QWEN_HOME";
    return {false, fmt::format("folder not found: {} (set {} if the agent keeps its files elsewhere)",
                               missing_roots_.front(), variable)};
  }
  long long skipped = 0;
  std::string latest;
  for (const auto& [path, file] : files_) {
    if (!file.present) continue;
    if (!file.error.empty()) return {false, fmt::format("cannot read {}: {}", path.string(), file.error)};
    if (file.skipped > 0) {
      skipped += file.skipped;
      latest = path.string();
    }
  }
  if (skipped > 0)
    return {false, fmt::format("{} unreadable line{} skipped (in {})", skipped, skipped == 1 ? "" : "s", latest)};
  return {};
}

std::time_t AgentSource::last_active() const {
  std::time_t latest = 0;
  for (const auto& [path, file] : files_)
    if (file.present && file.session.is_task) latest = std::max(latest, file.mtime);
  return latest;
}

}  // namespace lv::monitor_program
