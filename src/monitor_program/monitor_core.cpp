/*
 * Gathers what the agents' session files teach into a live answer, per-day token counts and task
 * slots, and keeps enough on disk to go on after a restart. The constructor replays the journal
 * and publishes at once; after that, changed() queues paths, step() has the sources read them, and
 * publish() rebuilds the figures from the sources. Other threads meet this state through
 * answers(), which hands out the last published object under a mutex; everything else belongs to
 * the thread that calls step(). When the journal could not be read whole, history_held_ blocks
 * saving and the history file until a full scan has been compared with the old figures.
 */
#include "monitor_program/monitor_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <tuple>

#include "core/atomic_write.h"
#include "core/bounded_json.h"
#include "core/file_write.h"
#include "monitor_program/control_files.h"
#include "monitor_program/program_log.h"
#include "monitor_program/state_journal.h"
#include "monitor_program/state_store.h"
#include "monitor_program/task_slots.h"
#include "monitor_program/text.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lv::monitor_program {
namespace {

constexpr std::string_view kStateFile = "monitor_state.journal";
// Written by earlier versions: the prompts it holds go once the journal stands.
constexpr std::string_view kOldStateFile = "monitor_state.json";
// Appended lines beyond twice the whole state's size (and this much) make the next save write it whole.
constexpr std::uint64_t kJournalSlack = 4u << 20;
// Far more than every countable day of every agent takes.
constexpr std::size_t kKeptHistoryLimit = std::size_t{16} << 20;
// In seconds. Each refresh also makes step() publish, so this is the rhythm at which a task that
// has gone quiet changes its state in the answer.
constexpr std::time_t kProcessRefresh = 5;
constexpr std::time_t kHistoryEvery = 5;
// The order matters on a tie: followed_agent() keeps the earlier source when two rank the same.
constexpr std::array<Agent, 3> kWatched = {Agent::codex, Agent::claude, Agent::qwen};
// Desktop programs: what they do is not written to any file on this platform.
constexpr std::array<std::string_view, 4> kDesktopAgents = {"trae", "deepseek", "workbuddy", "zcode"};

// An id without a label is shown as it is, and the empty id gives an empty label.
std::string label_of(std::string_view agent) {
  static const std::map<std::string_view, std::string_view> labels = {
      {"codex", "Codex"},       {"claude", "Claude Code"},  {"qwen", "Qwen Code"}, {"trae", "Trae"},
      {"deepseek", "DeepSeek"}, {"workbuddy", "WorkBuddy"}, {"zcode", "ZCode"}};
  const auto it = labels.find(agent);
  return it == labels.end() ? std::string(agent) : std::string(it->second);
}

// The agent's time stamp as the user reads it; empty when it is none.
std::string updated_text(const std::string& stamp) {
  const auto when = parse_iso_time(stamp);
  return when ? local_time_text(*when) : std::string();
}

std::string project_of(const std::string& cwd) {
  // A path with a trailing slash has an empty file name, so "/home/u/app/" is first taken back to
  // "/home/u/app" and gives "app". The root is its own parent: without the last test "/" would
  // loop for ever. It gives an empty project.
  fs::path p(cwd);
  while (!p.empty() && p.filename().empty() && p != p.root_path()) p = p.parent_path();
  return p.filename().string();
}

// The folder itself, or the nearest one above it that exists: watched, it shows the folder being made.
fs::path nearest_folder(fs::path folder) {
  // With the error code given, a folder that cannot be looked at counts as missing instead of
  // throwing, and the climb goes on. It ends at the root, whose parent is itself, or at the first
  // part of a relative path.
  std::error_code ec;
  while (!fs::is_directory(folder, ec) && folder.has_parent_path() && folder.parent_path() != folder)
    folder = folder.parent_path();
  return folder;
}

// `written` holds the text of the last successful write and moves on only after success, so a
// failed write is tried again at the next call even when the text is the same. It starts out
// empty, so the first call after a start writes the file whatever is on disk.
void write_if_changed(const fs::path& file, const std::string& text, std::string& written) {
  if (text == written) return;
  if (auto r = atomic_write(file, text); !r.ok()) {
    log_error(fmt::format("cannot write {}: {}", file.string(), r.error()));
    return;
  }
  written = text;
}

}  // namespace

// The sources must exist before load_state(), which finds them by agent id to hand them their part
// of the journal.
Monitor::Monitor(MonitorOptions options) : options_(std::move(options)) {
  for (Agent agent : kWatched) sources_.emplace_back(agent, options_.env);
  load_state();
  // What was known at the last stop is served at once, before any file is looked at again.
  read_controls();
  // From here on answers() never returns null, which activate_slot() and the HTTP service's
  // callback count on.
  publish();
}

// The pointer leads into sources_, which is filled in the constructor and not changed in size
// afterwards. Null for an agent that is not watched, such as a desktop program or an id in an old
// journal.
AgentSource* Monitor::source(std::string_view agent) {
  for (auto& s : sources_)
    if (agent_id(s.agent()) == agent) return &s;
  return nullptr;
}

// Only queues the path: the file is read in the next step(), and the same path may be queued many
// times.
void Monitor::changed(const fs::path& path) { pending_.push_back(path); }

// Returns whether the mode or the layer map differs from the last look, so that step() publishes
// at once when the user switches.
bool Monitor::read_controls() {
  std::string mode_problem, map_problem;
  std::string mode = read_mode(options_.folder / "harness_mode.txt", mode_problem);
  auto layers = read_layer_map(options_.folder / "harness_map.json", map_problem);
  // Said once, not at every look.
  for (const auto& [name, problem] :
       {std::pair{"harness_mode.txt", &mode_problem}, {"harness_map.json", &map_problem}}) {
    // The last problem is kept per file, and an empty one is kept too: a problem that goes away
    // and comes back is logged again.
    std::string& said = control_problems_[name];
    if (*problem != said && !problem->empty()) log_error(fmt::format("cannot read {}: {}", name, *problem));
    said = *problem;
  }
  const bool changed = mode != mode_ || layers != layers_;
  mode_ = std::move(mode);
  layers_ = std::move(layers);
  return changed;
}

// One round of the main loop: controls first, then the files, then the answer, and the slot
// commands last. A full scan looks through all sources; otherwise only the queued paths are read.
void Monitor::step(bool full_scan) {
  const bool steered = read_controls();
  if (mode_ == "off") {
    // While off, queued paths are dropped rather than piled up, and returning here also leaves the
    // slot commands unread. The answer is published once, on the step that saw the change.
    pending_.clear();
    if (steered) publish();
    return;
  }
  bool learnt = false;
  if (full_scan) {
    // An agent installed while the monitor runs makes its folders later: watched from the nearest one.
    for (const auto& s : sources_)
      for (const auto& root : s.roots()) watch_(nearest_folder(root));
    // `|=` does not short-circuit, so each source is scanned even when an earlier one already
    // learnt something. The fold below must follow these scans, since it compares the kept figures
    // with what the files now count.
    for (auto& s : sources_) learnt |= s.scan(watch_);
    if (history_held_) {
      fold_kept_history();
      learnt = true;
    }
  } else {
    // A burst of appends names the same file many times; sorted and made unique, it is refreshed
    // once per step.
    std::sort(pending_.begin(), pending_.end());
    pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
    for (const auto& path : pending_)
      for (auto& s : sources_)
        if (s.owns(path)) learnt |= s.refresh(path);
  }
  // Cleared after a full scan as well, which has looked at the sources itself.
  pending_.clear();
  // With nothing new, the answer changes only as sessions grow quiet: a look every few seconds will do.
  if (update_processes(false) || learnt || steered) publish();
  // Comes after publishing, because history_ is built there: a fold sets `learnt`, so its figures
  // are already in what is written here.
  if (full_scan) write_history(true);
  // Last, so that a slot command is matched against the slots just published.
  read_slot_lines();
}

// True means the list was read anew, not that it differs. `force` skips the wait, for a caller
// about to act on a pid.
bool Monitor::update_processes(bool force) {
  const std::time_t now = options_.clock();
  if (!force && now - processes_at_ < kProcessRefresh) return false;
  processes_ = options_.processes();
  processes_at_ = now;
  return true;
}

// The agent whose tasks fill the slots. `mapped` and `layer` are set when an agent is found;
// otherwise they keep the caller's values, false and -1 in live_answer().
std::string Monitor::followed_agent(bool& mapped, int& layer) const {
  const auto lowest_layer = [&](std::string_view agent) {
    for (const auto& [l, a] : layers_)
      if (a == agent) return l;
    return -1;
  };
  // A fixed mode is followed even when no layer names that agent; `layer` is then -1 and `mapped`
  // false.
  if (mode_ != "auto") {
    layer = lowest_layer(mode_);
    mapped = layer >= 0;
    return mode_;
  }
  // The keypad's layer reaches no program here: an agent at work now stands for it, a mapped one first;
  // with none at work, the one that worked last. Qwen Code is not among the agents the application shows.
  const std::time_t now = options_.clock();
  // Recent activity or a running process is enough. With a quiet_after of 120, a source active 120
  // seconds ago is at work by itself; at 121 seconds it needs a process.
  const auto at_work = [&](const AgentSource& s) {
    if (now - s.last_active() <= options_.quiet_after) return true;
    return std::any_of(processes_.begin(), processes_.end(),
                       [&](const AgentProcess& p) { return p.agent == agent_id(s.agent()); });
  };
  // Tuples compare from the left: at work, then at work and mapped, then the latest activity. A
  // mapped agent at work since 900 gives (true, true, 900) and beats an unmapped one at 1000 with
  // (true, false, 1000). A mapping counts for nothing while idle, so among idle agents the latest
  // wins.
  const auto rank = [&](const AgentSource& s) {
    const bool working = at_work(s);
    return std::tuple(working, working && lowest_layer(agent_id(s.agent())) >= 0, s.last_active());
  };
  const AgentSource* best = nullptr;
  for (const auto& s : sources_) {
    // A source with no activity at all is passed over even if its program is running, since it has
    // no session to show.
    if (s.agent() == Agent::qwen || s.last_active() == 0) continue;
    if (best == nullptr || rank(s) > rank(*best)) best = &s;
  }
  if (best != nullptr) {
    std::string agent(agent_id(best->agent()));
    layer = lowest_layer(agent);
    mapped = layer >= 0;
    return agent;
  }
  // No source has any activity yet: the first entry of the layer map stands in.
  if (!layers_.empty()) {
    layer = layers_.begin()->first;
    mapped = true;
    return layers_.begin()->second;
  }
  return {};
}

// The tasks point into the source's own file table, so they must be used before that table
// changes; live_answer() is done with them before it returns. The index may name only paths the
// table holds, as the lookup is not checked.
std::vector<Monitor::Task> Monitor::recent_tasks(const std::string& agent) const {
  // The slots only ever hold the most recent few.
  std::vector<Task> tasks;
  for (const auto& s : sources_) {
    if (agent_id(s.agent()) != agent) continue;
    for (const auto& path : s.index().recent(kSlotCount)) {
      const auto it = s.files().find(path);
      tasks.push_back({agent, &it->first, &it->second});
    }
  }
  return tasks;
}

// The process that works on a task, or 0 when none is known. It looks in the process list of the
// last update_processes() and starts no new look itself.
pid_t Monitor::process_of(const std::string& agent, const fs::path& path, const WatchedFile& file) const {
  if (agent == "qwen") {
    // Qwen Code leaves its live-process file behind when it exits, and any program may write one: its pid
    // counts only while it is this user's Qwen Code.
    const auto named = runtime_file_pid(path.parent_path() / (path.stem().string() + ".runtime.json"));
    if (named && std::any_of(processes_.begin(), processes_.end(),
                             [&](const AgentProcess& p) { return p.agent == "qwen" && p.pid == *named; }))
      return *named;
  }
  // Matches by working folder; a session without one matches nothing. Several processes in the
  // same folder cannot be told apart here, so the highest pid is taken: of 410 and 733, 733.
  pid_t pid = 0;
  for (const auto& p : processes_)
    if (p.agent == agent && !file.session.cwd.empty() && p.cwd == file.session.cwd) pid = std::max(pid, p.pid);
  return pid;
}

// A recently written file shows its turn as it is. A quiet one keeps that state while a process is
// found for it, so a long silent tool run stays running; without a process it is offline. A
// finished turn the user has already looked at shows as idle.
int Monitor::state_of(const std::string& agent, const fs::path& path, const WatchedFile& file) const {
  TaskState state = file.session.turn;
  if (state == TaskState::done && file.session.seen) state = TaskState::idle;
  if (options_.clock() - file.mtime <= options_.quiet_after) return static_cast<int>(state);
  return static_cast<int>(process_of(agent, path, file) != 0 ? state : TaskState::offline);
}

// For Codex the name from its thread index goes before the title drawn from the session itself.
std::string Monitor::title_of(const std::string& agent, const WatchedFile& file) const {
  if (agent == "codex") {
    for (const auto& s : sources_) {
      if (s.agent() != Agent::codex) continue;
      if (auto it = s.thread_names().find(file.session.id); it != s.thread_names().end()) return it->second;
    }
  }
  return file.session.title();
}

// Not a plain read: it also updates the slots of the followed agent and marks the state for saving
// when they moved.
json Monitor::live_answer() {
  bool mapped = false;
  int layer = -1;
  const std::string harness = mode_ == "off" ? std::string() : followed_agent(mapped, layer);
  json answer = {{"mode", mode_}, {"harness", harness}, {"harness_label", label_of(harness)}, {"mapped", mapped}};
  // The key is left out when no layer applies, so a reader never meets -1.
  if (layer >= 0) answer["layer"] = layer;

  json states = json::array();
  json tasks = json::array();
  if (mode_ != "off") {
    const auto recent = recent_tasks(harness);
    std::vector<std::string> ids;
    ids.reserve(recent.size());
    for (const auto& t : recent) ids.push_back(t.file->session.id);
    auto& slots = slots_[harness];
    // The former slots go in with the recent ids, and the result is compared before it replaces
    // them. It must hold only ids from `ids`, because the search below uses what it finds without
    // a check.
    auto assigned = assign_slots(slots, ids);
    if (assigned != slots) state_dirty_ = true;
    slots = std::move(assigned);
    for (const auto& id : slots) {
      const auto it =
          std::find_if(recent.begin(), recent.end(), [&](const Task& t) { return t.file->session.id == id; });
      const WatchedFile& file = *it->file;
      states.push_back(state_of(harness, *it->path, file));
      tasks.push_back({{"id", id},
                       {"title", title_of(harness, file)},
                       {"project", project_of(file.session.cwd)},
                       {"activity", file.session.activity},
                       {"updated", updated_text(file.session.updated)}});
    }
  }
  // Counts the tasks before the states are padded: two tasks give 2 here and two entries in
  // `tasks`, while `states` is filled up with `none` to kSlotCount.
  answer["win"] = tasks.size();
  while (states.size() < kSlotCount) states.push_back(static_cast<int>(TaskState::none));
  answer["states"] = states;
  answer["tasks"] = tasks;

  json sources = json::object();
  for (const auto& s : sources_) {
    SourceHealth h = mode_ == "off" ? SourceHealth{false, "monitoring is off"} : s.health();
    sources[std::string(agent_id(s.agent()))] = {{"ok", h.ok}, {"error", h.error}};
  }
  for (auto agent : kDesktopAgents)
    sources[std::string(agent)] = {{"ok", false}, {"error", "a desktop program: it writes no files to read on Linux"}};
  answer["sources"] = sources;
  answer["banner"] = mode_ == "off" ? "Monitoring is off" : "";
  return answer;
}

// Rebuilds all figures from the sources instead of adjusting the last ones, so nothing can be
// counted twice by publishing twice.
void Monitor::publish() {
  // Every day's counts per agent: what the files there hold, and what the files that are gone held.
  std::map<std::string, std::map<std::string, DayTokens>> by_day;
  json threads = json::object();
  const std::string today = local_day(options_.clock());
  for (const auto& s : sources_) {
    const std::string agent(agent_id(s.agent()));
    for (const auto& [day, tokens] : s.index().days()) by_day[day][agent] = tokens;
    for (const auto& [day, tokens] : s.gone_days()) add_tokens(by_day[day][agent], tokens);
    // Until the fold, the kept figure is a floor, not an addition: kept 900 against a count of 600
    // shows 900, not 1500. Only the total is raised, as the kept history has no count of new
    // tokens.
    if (history_held_)
      for (const auto& [day, agents] : kept_history_)
        if (const auto kept = agents.find(agent); kept != agents.end()) {
          DayTokens& t = by_day[day][agent];
          t.total = std::max(t.total, kept->second);
        }
    json agent_threads = json::object();
    for (const auto& [id, total] : s.index().tasks_on(today)) agent_threads[id] = total;
    if (!agent_threads.empty()) threads[agent] = agent_threads;
  }
  // Days with a zero total are left out of the history, while today's tallies below name each
  // watched agent even at zero.
  history_ = json::object();
  for (const auto& [day, agents] : by_day)
    for (const auto& [agent, tokens] : agents)
      if (tokens.total > 0) history_[day][agent] = tokens.total;
  json today_total = json::object(), today_new = json::object();
  for (Agent agent : kWatched) {
    const std::string id(agent_id(agent));
    const DayTokens t = by_day.contains(today) && by_day[today].contains(id) ? by_day[today][id] : DayTokens{};
    today_total[id] = t.total;
    today_new[id] = t.fresh;
  }
  write_tallies(today_total, today_new, threads);

  // Filled completely before the lock is taken, so the lock covers only the swap of the pointer. A
  // reader still holding the former answers keeps them unchanged.
  auto answers = std::make_shared<Answers>();
  answers->live = live_answer();
  answers->live["tokens_today"] = today_total;
  answers->live["tokens_today_new"] = today_new;
  answers->harness_history = history_;
  answers->history = history_;
  std::lock_guard lock(answers_mutex_);
  answers_ = std::move(answers);
}

void Monitor::write_tallies(const json& today, const json& today_new, const json& threads) {
  const json daily = {
      {"day", local_day(options_.clock())}, {"tokens", today}, {"tokens_new", today_new}, {"threads", threads}};
  write_if_changed(options_.folder / "daily.json", json_text(daily), written_daily_);
  write_history(false);
}

// Does nothing while the kept history is held: the file on disk is then the one record of those
// figures, and a stop before the fold must not find it overwritten with a lower count.
void Monitor::write_history(bool now) {
  // The whole history changes with every counted line: written after a full listing, on saving, and otherwise
  // at most every few seconds.
  if (history_held_) return;
  // A clock set back would otherwise stop the writing until it caught up. Last written at 1000, a
  // call at 1003 waits, while one at 1005 or at 990 writes.
  const std::time_t at = options_.clock();
  if (!now && at >= history_written_at_ && at - history_written_at_ < kHistoryEvery) return;
  write_if_changed(options_.folder / "daily_history.json", json_text(history_), written_history_);
  history_written_at_ = at;
}

// Called from the HTTP thread. The lock guards the pointer; the object behind it is not changed
// once published.
std::shared_ptr<const Answers> Monitor::answers() const {
  std::lock_guard lock(answers_mutex_);
  return answers_;
}

void Monitor::read_slot_lines() {
  // The qualified name is needed: the member function of the same name hides the free one.
  for (int slot : monitor_program::read_slot_lines(options_.folder / "ble_commands.txt", commands_)) {
    state_dirty_ = true;
    activate_slot(slot);
  }
}

// Slots count from 1, and `slot` must be at least 1. It refers to the agent and slots of the last
// published answer, which is what the user saw when pressing, not to a fresh choice of agent.
void Monitor::activate_slot(int slot) {
  const auto answers = this->answers();
  const std::string harness = answers->live.value("harness", "");
  const auto& slots = slots_[harness];
  if (static_cast<std::size_t>(slot) > slots.size()) {
    log_info(fmt::format("slot {}: no task in it", slot));
    return;
  }
  const std::string& id = slots[static_cast<std::size_t>(slot) - 1];
  AgentSource* s = source(harness);
  if (s == nullptr) return;
  for (auto& [path, file] : s->files()) {
    if (!file.present || file.session.id != id) continue;
    // Only a finished turn can be marked seen; a running one would otherwise show as idle the
    // moment it ends, before anyone looked.
    if (file.session.turn == TaskState::done) {
      file.session.seen = true;
      s->touch(file);
    }
    // Forced, because a pid from a list some seconds old may have ended or belong to another
    // program by now.
    update_processes(true);
    const pid_t pid = process_of(harness, path, file);
    if (pid == 0) {
      log_info(fmt::format("slot {}: nothing to raise for task {}: no {} process works in {}", slot, id, harness,
                           file.session.cwd));
    } else {
      const RaiseOutcome raised = options_.raise(pid);
      log_info(fmt::format("slot {}: {} for task {}: {}", slot, raised.raised ? "raised" : "nothing to raise", id,
                           raised.detail));
    }
    break;
  }
  // Shows the seen task as idle at once instead of at the next refresh.
  publish();
}

// Writes either the whole state to the journal or only what changed since the last save.
void Monitor::save_state() {
  // A journal written before the kept history is folded in would vouch for days it does not hold.
  if (history_held_) return;
  write_history(true);
  // With a whole state of 3 MiB, the journal is rewritten once it is over 2 * 3 + 4 = 10 MiB. A
  // first save without a whole journal behind it, or one after a failed save, is whole at any
  // size.
  const bool whole = !journal_written_ || journal_size_ > 2 * journal_whole_size_ + kJournalSlack;
  const fs::path file = options_.folder / kStateFile;
  JournalWriter out(file, whole);
  if (whole || state_dirty_) out.add(misc_line({{"commands", position_to_json(commands_)}, {"slots", slots_}}));
  for (auto& s : sources_) {
    const std::string_view agent = agent_id(s.agent());
    // What the files gone for good counted stays in their figures: their responses need no keys any more.
    if (whole) {
      std::set<std::uint32_t> known;
      for (const auto& [path, watched] : s.files()) known.insert(watched.session.file_number);
      s.responses().keep_only(known);
    }
    // A response's keys before the file position that counted it.
    s.responses().take_changed(whole, [&](std::uint64_t key, const ResponseLedger::Counted& counted) {
      out.add(response_line(agent, key, counted));
    });
    const auto changed = s.take_changed_files();
    const auto dropped = s.take_dropped_files();
    for (const auto& [path, watched] : s.files())
      if (whole || changed.contains(watched.session.file_number)) out.add(file_line(agent, path, watched));
    if (!whole)
      for (auto number : dropped) out.add(dropped_line(agent, number));
    // The call stands before `whole` so that it is made on a whole save too; the other way round,
    // `||` would skip it and leave the change pending.
    if (s.take_gone_days_changed() || whole) out.add(gone_line(agent, s.gone_days()));
  }
  state_dirty_ = false;
  // The changes were already taken from the sources above, so an appended save could not make up
  // for a failed one; only a whole save holds them again.
  if (const std::string error = out.finish(); !error.empty()) {
    log_error(fmt::format("cannot write {}: {}", file.string(), error));
    // Nothing of it is known to be on disk: the whole state goes next time.
    journal_written_ = false;
    return;
  }
  if (whole) {
    journal_written_ = true;
    journal_whole_size_ = journal_size_ = out.written();
    std::error_code ec;
    // Reached only after the whole journal was finished without error. A missing old file is no
    // matter, so the error is ignored.
    fs::remove(options_.folder / kOldStateFile, ec);
  } else {
    journal_size_ += out.written();
  }
}

// Replays the journal in its order: a later line replaces what an earlier one said. Files are
// gathered by number first and handed to the sources only after the last line, so dropped ones
// never reach them.
void Monitor::load_state() {
  std::map<std::string, std::map<std::uint32_t, std::pair<std::string, WatchedFile>>> files;
  bool misc_read = false;
  JournalReader reader;
  reader.misc = [&](const json& misc) {
    misc_read = true;
    commands_ = position_from_json(misc.value("commands", json()));
    // Each such line carries all slots, so it replaces the former ones rather than adding to them.
    slots_.clear();
    if (auto it = misc.find("slots"); it != misc.end() && it->is_object())
      for (const auto& [agent, ids] : it->items())
        if (ids.is_array())
          for (const auto& id : ids)
            if (id.is_string()) slots_[agent].push_back(id.get<std::string>());
  };
  reader.file = [&](std::string_view agent, std::string path, WatchedFile file) {
    auto& slot = files[std::string(agent)][file.session.file_number];
    slot = {std::move(path), std::move(file)};
  };
  reader.dropped = [&](std::string_view agent, std::uint32_t number) { files[std::string(agent)].erase(number); };
  reader.gone = [&](std::string_view agent, DayTally days) {
    if (AgentSource* s = source(agent)) s->gone_days() = std::move(days);
  };
  reader.response = [&](std::string_view agent, std::uint64_t key, ResponseLedger::Counted counted) {
    if (AgentSource* s = source(agent)) s->responses().restore(key, counted);
  };
  const fs::path file = options_.folder / kStateFile;
  const JournalLoad load = read_journal(file, reader);
  for (auto& [agent, numbered] : files)
    if (AgentSource* s = source(agent))
      for (auto& [number, entry] : numbered) s->restore(entry.first, std::move(entry.second));
  // Without a saved position, reading starts at the end of the command file: old commands in it
  // are not carried out.
  if (!misc_read) commands_ = end_of(options_.folder / "ble_commands.txt");
  // Also the way of a first start, where no journal is found and nothing is logged.
  // journal_written_ stays false, which makes the next save whole.
  if (!load.whole) {
    // What was lost with the saves that are not whole (a gone file's figures above all) is in the kept history;
    // the next save writes the journal whole.
    if (load.found) log_error(fmt::format("{} was not whole: it is read up to its last whole save", file.string()));
    load_kept_history();
    history_held_ = true;
    return;
  }
  journal_written_ = true;
  // The first save in a journal is the whole one, so its end gives the size against which the
  // growth is measured, just as before the restart.
  journal_whole_size_ = load.first_save_end;
  journal_size_ = load.whole_end;
  state_dirty_ = false;
}

// On any problem the kept history stays empty, and the fold then only lifts the hold.
void Monitor::load_kept_history() {
  std::string problem;
  const std::string text = read_regular_file(options_.folder / "daily_history.json", kKeptHistoryLimit, problem);
  if (!problem.empty()) log_error(fmt::format("cannot read daily_history.json: {}", problem));
  const BoundedJson parsed = parse_bounded_json(text);
  if (!parsed.value || !parsed.value->is_object()) return;
  const json& kept = *parsed.value;
  const std::time_t now = options_.clock();
  for (const auto& [day, counts] : kept.items()) {
    if (!counts.is_object() || !countable_day(day, now)) continue;
    // Figures that are not integers or belong to an agent not watched are skipped; a negative one
    // becomes 0 and one too large kMaxTokens.
    for (const auto& [agent, count] : counts.items())
      if (count.is_number_integer() && source(agent) != nullptr)
        kept_history_[day][agent] = std::clamp(count.get<long long>(), 0LL, kMaxTokens);
  }
}

// Kept 900, with 200 from gone files and 500 in present ones: 700 are counted, so 200 more go to
// the gone files. Their 400 and the 500 again make 900, the same total publish() showed during the
// hold. A count that reaches the kept figure is left alone.
void Monitor::fold_kept_history() {
  // A kept figure stands against a lower recount: the difference is what files gone since counted.
  for (auto& s : sources_) {
    const std::string agent(agent_id(s.agent()));
    const DayTally in_files = s.index().days();
    for (const auto& [day, agents] : kept_history_) {
      const auto kept = agents.find(agent);
      if (kept == agents.end()) continue;
      DayTokens counted = s.gone_days().contains(day) ? s.gone_days().at(day) : DayTokens{};
      if (const auto it = in_files.find(day); it != in_files.end()) add_tokens(counted, it->second);
      if (kept->second <= counted.total) continue;
      add_tokens(s.gone_days()[day], {kept->second - counted.total, 0});
      s.mark_gone_days_changed();
    }
  }
  // Both end together: from now on publish() uses the plain sums, and write_history() and
  // save_state() write again.
  kept_history_.clear();
  history_held_ = false;
}

}  // namespace lv::monitor_program
