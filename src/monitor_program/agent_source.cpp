#include "monitor_program/agent_source.h"

#include <fmt/format.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "core/utf8_check.h"
#include "monitor_program/line_readers.h"

namespace fs = std::filesystem;

namespace lv::monitor_program {
namespace {

// Session folders lie at most this deep below an agent's root (Codex: sessions/YYYY/MM/DD).
constexpr int kMaxDepth = 4;
// Files read side by side on a first read: the disk and the parse both keep up with several.
constexpr unsigned kMaxReaders = 8;
constexpr std::size_t kFirstLineBytes = 4096;
constexpr std::size_t kParserRoom = 256u << 10;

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

struct FileStat {
  bool ok = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::time_t mtime = 0;
};

// The processors this process may run on: a container or `taskset` may give it fewer than the machine has.
unsigned usable_processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(CPU_COUNT(&set));
}

FileStat stat_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), st.st_mtime};
}

bool is_archive(const fs::path& path) { return path.native().ends_with(".zst"); }

// Nothing to read: the same file, neither grown nor touched, read whole without a fault; or an archive that
// could not be read whole, until it changes. A compressed archive's position counts its decompressed bytes,
// so only a plain file can be found shorter than read.
bool unchanged(const fs::path& path, const WatchedFile& file, const FileStat& st) {
  const bool same = file.present && file.position.inode == st.inode && file.position.device == st.device &&
                    file.size == st.size && file.mtime == st.mtime;
  if (is_archive(path)) return same;
  return same && file.error.empty() && file.position.offset <= st.size;
}

std::uint64_t first_line_key(std::string_view line) { return text_key(line.substr(0, kFirstLineBytes)); }

// Whether the file at `path` begins as the record's file began: a freed file number is soon given to another
// file, and only the first line tells the two apart.
bool same_first_line(const fs::path& path, const WatchedFile& file) {
  if (file.first_line_key == 0) return true;
  const std::string text = first_line(path);
  std::string_view line = text;
  if (line.size() < kFirstLineBytes && line.ends_with('\r')) line.remove_suffix(1);
  return first_line_key(line) == file.first_line_key;
}

// The key under which a Codex session's gone files leave their running totals.
std::uint64_t gone_key(std::string_view id) { return text_key(std::string("g:").append(id)); }

// Whether a Codex file not read yet begins as a fork or a sub-agent does, so that it is read after the files
// it may copy from.
bool begins_as_fork(const fs::path& path) {
  const std::string line = first_line(path);
  return line.find("\"forked_from_id\":\"") != std::string::npos || line.find("\"thread_spawn\"") != std::string::npos;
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
  const std::string name = file.filename().string();
  switch (agent_) {
    case Agent::codex:
      return name.starts_with("rollout-") && (name.ends_with(".jsonl") || name.ends_with(".jsonl.zst"));
    case Agent::claude:
      return name.ends_with(".jsonl");
    case Agent::qwen: {
      const std::string parent = file.parent_path().filename().string();
      return name.ends_with(".jsonl") && (parent == "chats" || parent == "archive");
    }
  }
  return false;
}

bool AgentSource::owns(const fs::path& file) const {
  for (const auto& root : real_roots_.empty() ? roots_ : real_roots_) {
    if (agent_ == Agent::codex && file == root / "session_index.jsonl") return true;
    for (auto folder : session_folders(agent_)) {
      const fs::path base = root / folder;
      const auto [end, at] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
      if (end == base.end() && is_session_file(file)) return true;
    }
  }
  return false;
}

void AgentSource::resolve_roots() {
  // A root reached again through a link is the same root: listed and watched once, by its real path.
  real_roots_.clear();
  for (const auto& root : roots_) {
    std::error_code ec;
    fs::path real = fs::canonical(root, ec);
    if (ec) real = root.lexically_normal();
    if (std::find(real_roots_.begin(), real_roots_.end(), real) == real_roots_.end()) real_roots_.push_back(real);
  }
}

void AgentSource::list_files(const fs::path& root, std::vector<std::string>& out,
                             const std::function<void(const fs::path&)>& visit_folder) const {
  std::error_code ec;
  visit_folder(root);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end && !stop_requested(); it.increment(ec)) {
    // The type the folder listing gave, with no look at each file: a link is never followed.
    if (it->is_symlink(ec)) continue;
    if (it->is_directory(ec)) {
      if (it.depth() >= kMaxDepth - 1)
        it.disable_recursion_pending();
      else
        visit_folder(it->path());
    } else if (it->is_regular_file(ec) && is_session_file(it->path())) {
      out.push_back(it->path().native());
    }
  }
}

namespace {

std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

std::string_view folder_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : file_name(path.substr(0, slash));
}

// A Codex session's name is its thread's: the same in the live folder, the archive and the compressed archive.
std::string codex_name(std::string_view path) {
  std::string_view name = file_name(path);
  if (name.ends_with(".zst")) name.remove_suffix(4);
  return std::string(name);
}

// Of the copies of one Codex session, the live one is read, then the plain archive, then the compressed one.
int codex_rank(std::string_view path) {
  if (folder_name(path) != "archived_sessions") return 0;
  return path.ends_with(".zst") ? 2 : 1;
}

// Sub-agents' transcripts replay what their parent's file holds: read after the others.
bool is_sub_agent_file(Agent agent, std::string_view path) {
  return agent == Agent::claude &&
         (file_name(path).starts_with("agent-") || path.find("/subagents/") != std::string_view::npos);
}

}  // namespace

struct AgentSource::Reading {
  std::string_view path;
  WatchedFile* file;
  std::uint64_t bytes;
  FileSeen seen;
  bool later = false;
};

WatchedFile& AgentSource::add_file(const std::string& path) {
  WatchedFile& file = files_[path];
  file.session.responses = responses_;
  file.session.file_number = next_number_++;
  index_.add(path, file);
  return file;
}

void AgentSource::restore(const std::string& path, WatchedFile file) {
  file.session.responses = responses_;
  next_number_ = std::max(next_number_, file.session.file_number + 1);
  const auto [it, fresh] = files_.try_emplace(path);
  if (!fresh) index_.remove(path, it->second);
  it->second = std::move(file);
  index_.add(path, it->second);
}

void AgentSource::fold(WatchedFile& file) {
  if (agent_ == Agent::codex && !file.session.id.empty())
    responses_->keep_gone_totals(gone_key(file.session.id), {file.session.last_total, file.session.last_cached});
  std::lock_guard lock(*shared_mutex_);
  add_tally(gone_days_, file.session.tokens);
  gone_days_changed_ = true;
}

void AgentSource::drop(FileMap::iterator it, bool fold_tokens) {
  if (fold_tokens) fold(it->second);
  dropped_files_.push_back(it->second.session.file_number);
  changed_files_.erase(it->second.session.file_number);
  index_.remove(it->first, it->second);
  files_.erase(it);
}

void AgentSource::fresh_session(WatchedFile& file) {
  // What the old content counted stays with the gone files' figures, whatever the new content holds: the
  // responses and totals it counted are known, so the same content read again adds only what is new.
  fold(file);
  std::lock_guard lock(*shared_mutex_);
  dropped_files_.push_back(file.session.file_number);
  file.session = SessionRecord{};
  file.session.responses = responses_;
  file.session.file_number = next_number_++;
  file.skipped = 0;
}

long long AgentSource::known_total(const std::string& id) const {
  long long total = responses_->gone_totals(gone_key(id)).total;
  if (present_totals_) {
    if (const auto it = present_totals_->find(id); it != present_totals_->end()) total = std::max(total, it->second);
  } else {
    for (const auto& [path, file] : files_)
      if (file.session.id == id) total = std::max(total, file.session.last_total);
  }
  return total;
}

void AgentSource::snapshot_totals() {
  present_totals_.emplace();
  for (const auto& [path, file] : files_)
    if (!file.session.id.empty() && file.session.last_total >= 0) {
      long long& total = (*present_totals_)[file.session.id];
      total = std::max(total, file.session.last_total);
    }
}

void AgentSource::learn_known_totals(SessionRecord& session) const {
  const ResponseLedger::Totals gone = responses_->gone_totals(gone_key(session.id));
  if (gone.total > session.counted_before) {
    session.counted_before = gone.total;
    session.counted_before_cached = gone.cached;
  }
  if (!session.parent_id.empty()) session.parent_total = known_total(session.parent_id);
  std::string().swap(session.parent_id);
}

WatchedFile& AgentSource::adopt(FileMap::iterator match, const std::string& path, std::uint64_t device,
                                std::uint64_t inode) {
  index_.remove(match->first, match->second);
  WatchedFile moved = std::move(match->second);
  changed_files_.erase(moved.session.file_number);
  files_.erase(match);
  if (moved.position.device != device || moved.position.inode != inode) {
    // Another copy of the same session (compressed, or copied across file systems): read on from where the
    // first left off.
    moved.position.device = device;
    moved.position.inode = inode;
    moved.size = 0;
  }
  moved.present = true;
  WatchedFile& file = files_[path];
  file = std::move(moved);
  changed_files_.insert(file.session.file_number);
  index_.add(path, file);
  return file;
}

// The known files a listing no longer names, by what could make a newly listed path the same file or session.
struct AgentSource::Unlisted {
  std::map<std::pair<std::uint64_t, std::uint64_t>, FileMap::iterator> by_identity;
  std::multimap<std::string, FileMap::iterator> by_name;

  void forget(FileMap::iterator it, Agent agent) {
    if (auto known = by_identity.find({it->second.position.device, it->second.position.inode});
        known != by_identity.end() && known->second == it)
      by_identity.erase(known);
    if (agent != Agent::codex) return;
    auto [from, to] = by_name.equal_range(codex_name(it->first));
    for (; from != to; ++from)
      if (from->second == it) {
        by_name.erase(from);
        break;
      }
  }
};

bool AgentSource::scan(const std::function<void(const fs::path&)>& visit_folder) {
  resolve_roots();
  std::vector<std::string> found;
  missing_roots_.clear();
  for (const auto& root : real_roots_) {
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
  // A listing cut short by a stop tells nothing of what is gone.
  if (stop_requested()) return false;
  bool changed = false;
  if (agent_ == Agent::codex)
    for (const auto& root : real_roots_) changed |= read_index(root / "session_index.jsonl");

  // One file reached by two paths is read by the first; one Codex session in several copies by its best.
  std::sort(found.begin(), found.end());
  std::map<std::pair<std::uint64_t, std::uint64_t>, const std::string*> listed_identities;
  std::map<std::string, std::pair<int, const std::string*>> by_name;
  std::map<std::string_view, FileStat> stats;
  for (const auto& path : found) {
    const FileStat st = stat_file(path);
    if (!st.ok || !listed_identities.try_emplace({st.device, st.inode}, &path).second) continue;
    if (agent_ == Agent::codex) {
      auto [it, fresh] = by_name.try_emplace(codex_name(path), codex_rank(path), &path);
      if (!fresh && codex_rank(path) >= it->second.first) continue;
      if (!fresh) stats.erase(*it->second.second);
      it->second = {codex_rank(path), &path};
    }
    stats[path] = st;
  }
  Unlisted unlisted;
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (stats.contains(it->first)) continue;
    unlisted.by_identity.try_emplace({it->second.position.device, it->second.position.inode}, it);
    if (agent_ == Agent::codex) unlisted.by_name.emplace(codex_name(it->first), it);
  }

  std::vector<Reading> readings;
  for (const auto& [path, st] : stats) {
    auto it = files_.find(path);
    WatchedFile* file = it != files_.end() ? &it->second : nullptr;
    if (file == nullptr) {
      // Listed anew: the same file under another path (moved), or another copy of a known Codex session.
      auto match = unlisted.by_identity.find({st.device, st.inode});
      auto from = match != unlisted.by_identity.end() && same_first_line(path, match->second->second) ? match->second
                                                                                                      : files_.end();
      if (from == files_.end() && agent_ == Agent::codex)
        if (auto named = unlisted.by_name.find(codex_name(path)); named != unlisted.by_name.end()) from = named->second;
      if (from != files_.end()) {
        unlisted.forget(from, agent_);
        file = &adopt(from, std::string(path), st.device, st.inode);
      } else {
        file = &add_file(std::string(path));
      }
    }
    if (unchanged(path, *file, st)) continue;
    readings.push_back(
        {path, file, st.size > file->position.offset ? st.size - file->position.offset : 0, {st.mtime, st.size}});
  }
  read_side_by_side(readings, changed);

  // What is listed no more is gone: its counts stay with the gone files' figures, unless it was only a second
  // path to a file still read.
  for (auto it = files_.begin(); it != files_.end();) {
    const auto next = std::next(it);
    if (!stats.contains(it->first)) {
      const auto same = listed_identities.find({it->second.position.device, it->second.position.inode});
      const bool twin = (same != listed_identities.end() && same_first_line(*same->second, it->second)) ||
                        (agent_ == Agent::codex && by_name.contains(codex_name(it->first)));
      drop(it, !twin);
      changed = true;
    }
    it = next;
  }
  return changed;
}

bool AgentSource::reads_later(const Reading& r) const {
  if (agent_ != Agent::codex) return is_sub_agent_file(agent_, r.path);
  if (r.file->session.forked_at_ms != 0) return true;
  return r.file->position.offset == 0 && r.file->session.id.empty() && begins_as_fork(fs::path(r.path));
}

namespace {

// Runs `step(i, state)` for each i in [0, count) once, on `threads` threads with a `State` each; ends early when
// the program stops.
template <class State, class Step>
void side_by_side(unsigned threads, std::size_t count, const Step& step) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    State state{};
    for (std::size_t i; !stop_requested() && (i = next++) < count;) step(i, state);
  };
  if (threads <= 1) return work();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  for (auto& w : workers) w.join();
}

}  // namespace

void AgentSource::read_side_by_side(std::vector<Reading>& readings, bool& changed) {
  std::uint64_t bytes = 0;
  for (const auto& r : readings) bytes += r.bytes;
  constexpr std::uint64_t kWorthThreads = 16u << 20;
  const unsigned threads = bytes < kWorthThreads ? 1u : std::clamp(usable_processors(), 1u, kMaxReaders);
  // Sub-agents and forks after the files they replay (a Codex file's first line tells: looked at side by side).
  struct Nothing {};
  side_by_side<Nothing>(agent_ == Agent::codex ? threads : 1, readings.size(),
                        [&](std::size_t i, Nothing&) { readings[i].later = reads_later(readings[i]); });
  const auto first_later =
      std::stable_partition(readings.begin(), readings.end(), [](const Reading& r) { return !r.later; });
  // The largest first, so that no reader is left with a large file once the others are done.
  const auto largest_first = [](const Reading& a, const Reading& b) { return a.bytes > b.bytes; };
  std::stable_sort(readings.begin(), first_later, largest_first);
  std::stable_sort(first_later, readings.end(), largest_first);
  std::atomic<bool> learnt{false};
  const auto read_range = [&](auto from, auto to) {
    // The totals of the files read before, for the forks among these to find their parents' in.
    if (agent_ == Agent::codex) snapshot_totals();
    if (threads == 1) {
      for (auto r = from; r != to && !stop_requested(); ++r)
        learnt = read_file(fs::path(r->path), *r->file, r->seen, parser_) || learnt;
      return;
    }
    side_by_side<simdjson::dom::parser>(threads, static_cast<std::size_t>(to - from),
                                        [&](std::size_t i, simdjson::dom::parser& parser) {
                                          if (read_file(fs::path(from[i].path), *from[i].file, from[i].seen, parser))
                                            learnt = true;
                                        });
  };
  read_range(readings.begin(), first_later);
  read_range(first_later, readings.end());
  present_totals_.reset();
  for (const auto& r : readings) changed_files_.insert(r.file->session.file_number);
  changed |= learnt;
}

bool AgentSource::refresh(const fs::path& path) {
  if (agent_ == Agent::codex && path.filename() == "session_index.jsonl") return read_index(path);
  const FileStat st = stat_file(path);
  auto it = files_.find(path.native());
  if (!st.ok) {
    if (it == files_.end() || !it->second.present) return false;
    index_.remove(path.native(), it->second);
    it->second.present = false;
    index_.add(path.native(), it->second);
    return true;
  }
  WatchedFile* file = nullptr;
  if (it != files_.end()) {
    file = &it->second;
  } else {
    // A path met for the first time may be a file already known: moved, or a second copy.
    for (const auto& [other, known] : files_) {
      if (known.position.device != st.device || known.position.inode != st.inode) continue;
      const FileStat there = stat_file(other);
      if (there.ok && there.device == st.device && there.inode == st.inode) return false;
    }
    if (agent_ == Agent::codex)
      for (const auto& [other, known] : files_)
        if (codex_name(other) == codex_name(path.native()) && codex_rank(other) <= codex_rank(path.native()) &&
            stat_file(other).ok)
          return false;
    // Or a file gone from its old path, or a Codex session's other copy gone.
    auto match = files_.end();
    for (auto known = files_.begin(); known != files_.end(); ++known) {
      const bool same_file = known->second.position.device == st.device && known->second.position.inode == st.inode;
      const bool same_session = agent_ == Agent::codex && codex_name(known->first) == codex_name(path.native());
      if (!same_file && !same_session) continue;
      const FileStat there = stat_file(known->first);
      if (there.ok && there.device == st.device && there.inode == st.inode) continue;
      if (same_file && !same_session && !same_first_line(path, known->second)) continue;
      match = known;
      if (same_file) break;
    }
    file = match != files_.end() ? &adopt(match, path.native(), st.device, st.inode) : &add_file(path.native());
  }
  if (unchanged(path, *file, st)) return false;
  const bool learnt = read_file(path, *file, {st.mtime, st.size}, parser_);
  changed_files_.insert(file->session.file_number);
  return learnt;
}

bool AgentSource::read_file(const fs::path& path, WatchedFile& file, FileSeen seen, simdjson::dom::parser& parser) {
  {
    std::lock_guard lock(*shared_mutex_);
    index_.remove(path.native(), file);
  }
  file.present = true;
  const bool learnt = read_lines(path, file, seen, parser);
  std::lock_guard lock(*shared_mutex_);
  index_.add(path.native(), file);
  return learnt;
}

bool AgentSource::read_lines(const fs::path& path, WatchedFile& file, FileSeen seen, simdjson::dom::parser& parser) {
  bool changed = false;
  const auto reader = agent_ == Agent::codex    ? read_codex_line
                      : agent_ == Agent::claude ? read_claude_line
                                                : read_qwen_line;
  bool first = file.position.offset == 0;
  const auto on_line = [&](std::string_view line) {
    if (first) {
      file.first_line_key = first_line_key(line);
      first = false;
    }
    if (is_bulk_record(line)) return;
    const bool had_id = !file.session.id.empty();
    if (reader(parser, line, file.session) == LineOutcome::malformed) ++file.skipped;
    if (agent_ == Agent::codex && !had_id && !file.session.id.empty()) learn_known_totals(file.session);
    // A parser keeps the room of the largest line it met: after an outsized one that room goes.
    if (line.size() > kParserRoom) parser = simdjson::dom::parser{};
    changed = true;
  };
  const auto head_reader = agent_ == Agent::codex    ? read_codex_head
                           : agent_ == Agent::claude ? read_claude_head
                                                     : read_qwen_head;
  const auto on_long_line = [&](std::string_view head) {
    if (first) {
      file.first_line_key = first_line_key(head);
      first = false;
    }
    if (is_bulk_record(head)) return;
    // Too long to parse (a pasted image): its kind and time, from its head, still tell the turn.
    if (head_reader(head, file.session) == LineOutcome::malformed) ++file.skipped;
    changed = true;
  };
  for (;;) {
    const TailRead read = read_new_lines(path, file.position, on_line, on_long_line);
    if (read.restarted) {
      // Replaced or cut shorter: what it holds now is read again from its start.
      fresh_session(file);
      first = true;
      changed = true;
      continue;
    }
    if (!read.error.empty()) {
      changed |= file.error != read.error;
      file.error = read.error;
      // An archive is not decoded again until it changes: what it gave stays taken.
      if (is_archive(path)) {
        file.mtime = seen.mtime;
        file.size = seen.size;
      }
      return changed;
    }
    // Stopping: the rest is read at the next start, as the file's size and time still ask.
    if (read.stopped) return changed;
    if (!read.more) break;
  }
  file.error.clear();
  // A newer write time alone changes which agent worked last.
  changed |= file.mtime != seen.mtime;
  file.mtime = seen.mtime;
  file.size = seen.size;
  SessionRecord& s = file.session;
  // Claude: every file is a task of its own, whatever session its copied lines name. The others fall back on
  // the name only once a line is read: a file met before its first write still takes its session's id.
  if (s.id.empty() && (agent_ == Agent::claude || file.position.offset > 0))
    s.id = lv::utf8_lossy(path.stem().string());
  if (is_sub_agent_file(agent_, path.native())) s.is_task = false;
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
  for (const auto& path : index_.faulty()) {
    const WatchedFile& file = files_.at(path);
    if (!file.error.empty()) return {false, fmt::format("cannot read {}: {}", path, file.error)};
    if (file.skipped > 0) {
      skipped += file.skipped;
      latest = path;
    }
  }
  if (skipped > 0)
    return {false, fmt::format("{} unreadable line{} skipped (in {})", skipped, skipped == 1 ? "" : "s", latest)};
  return {};
}

std::time_t AgentSource::last_active() const { return index_.last_active(); }

}  // namespace lv::monitor_program
