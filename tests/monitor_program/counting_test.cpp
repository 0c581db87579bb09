// Counting the agents' files as they really come: forks, moves, archives, copies across files, side chains,
// files replaced, odd numbers and days.
#include <gtest/gtest.h>
#include <zstd.h>

#include <fstream>

#include "monitor_program/agent_source.h"
#include "monitor_program/monitor_core.h"
#include "monitor_program/text.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace lv::monitor_program;
using nlohmann::json;

namespace {

const auto ignore_folders = [](const fs::path&) {};

// The payload is put in as raw JSON, so it must be a complete value. The closing line break makes
// each result one record, and results can simply be joined into a file.
std::string codex_line(const std::string& time, const std::string& type, const std::string& payload) {
  return R"({"timestamp":")" + time + R"(","type":")" + type + R"(","payload":)" + payload + "}\n";
}

// total_tokens is the session's running total, not the cost of one step: a file with 3000 and then
// 3100 adds 100. last_token_usage is 0, so the tests rest on the running total alone.
std::string token_count(long long total) {
  return R"({"type":"token_count","info":{"total_token_usage":{"total_tokens":)" + std::to_string(total) +
         R"(,"cached_input_tokens":0},"last_token_usage":{"total_tokens":0}}})";
}

// A parent's turn: 3,000 tokens.
std::string codex_parent(const std::string& id, const std::string& time, const std::string& turn) {
  return codex_line(time, "session_meta", R"({"id":")" + id + R"(","timestamp":")" + time + R"(","cwd":"/w/p"})") +
         codex_line(time, "turn_context", R"({"turn_id":")" + turn + R"(","cwd":"/w/p"})") +
         codex_line(time, "event_msg", R"({"type":"task_started","turn_id":")" + turn + R"("})") +
         codex_line(time, "event_msg", R"({"type":"user_message","message":"Build it"})") +
         codex_line(time, "event_msg", token_count(3000)) +
         codex_line(time, "event_msg", R"({"type":"task_complete","last_agent_message":"Built"})");
}

// Message id and request id together mark one response, which is how the tests below build repeats
// and copies. Input tokens are 0, so a response's total equals its output figure.
std::string claude_assistant(const std::string& time, const std::string& message, const std::string& request,
                             long long output, bool sidechain = false, const std::string& session = "s-1") {
  return R"({"type":"assistant","sessionId":")" + session + R"(","timestamp":")" + time +
         R"(","cwd":"/w/p","isSidechain":)" + (sidechain ? "true" : "false") + R"(,"requestId":")" + request +
         R"(","message":{"id":")" + message + R"(","model":"claude-sonnet-4-5","stop_reason":"end_turn",)" +
         R"("content":[{"type":"text","text":"ok"}],"usage":{"input_tokens":0,"output_tokens":)" +
         std::to_string(output) + "}}}\n";
}

// Gives the day's figure for the whole agent: what the present files hold plus what gone or
// replaced content left behind. On the way it checks that the index, updated piece by piece,
// equals a full walk over the files, so each call also tests that bookkeeping.
long long day_total(const AgentSource& source, const std::string& day) {
  DayTokens in_files;
  for (const auto& [path, file] : source.files())
    if (file.session.tokens.contains(day)) add_tokens(in_files, file.session.tokens.at(day));
  // What the index kept as the files changed is what a walk over them finds.
  const DayTally kept = source.index().days();
  // A day the index lacks counts as 0, the same as a day no file holds.
  EXPECT_EQ(kept.contains(day) ? kept.at(day).total : 0, in_files.total) << day;
  EXPECT_EQ(kept.contains(day) ? kept.at(day).fresh : 0, in_files.fresh) << day;
  // The gone days are added after the comparison because the index covers the present files only.
  DayTokens sum = source.gone_days().contains(day) ? source.gone_days().at(day) : DayTokens{};
  add_tokens(sum, in_files);
  return sum.total;
}

// Everything a Monitor needs, with clock, process list and window raising replaced by fixed
// answers. Declare it before the Monitor: the options hold a pointer to the rig, so it must live
// longer and stay in place.
struct CountRig {
  lv::test::AgentHome agents;
  // Built from agents, so it must be declared after it; members are initialised in the order of
  // declaration.
  fs::path folder = agents.folder.path / "monitor";
  // The text ends in Z, so it gives the same moment even though this runs before the constructor
  // sets UTC.
  std::time_t now = *parse_iso_time("2026-05-01T12:00:00Z");
  CountRig() {
    lv::test::use_utc();
    fs::create_directories(folder);
  }
  MonitorOptions options() {
    MonitorOptions o;
    o.folder = folder;
    o.env = agents.env();
    // Reads now at each call, so a test moves a running Monitor's clock by changing the member.
    o.clock = [this] { return now; };
    o.processes = [] { return std::vector<AgentProcess>{}; };
    o.raise = [](pid_t) { return RaiseOutcome{false, "none"}; };
    return o;
  }
  void mode(const std::string& word) { lv::test::write_text(folder / "harness_mode.txt", word); }
  // Returns a copy, so looking up a missing day with [] adds a null to the copy and leaves the
  // Monitor's answer as it was.
  json history(Monitor& m) { return m.answers()->harness_history; }
};

json read_json(const fs::path& file) {
  std::ifstream in(file);
  return json::parse(in);
}

std::string zstd(const std::string& text) {
  // ZSTD_compressBound is the largest size the result can have, which lets the compression run in
  // one call; the string is then cut to the size really written.
  std::string out(ZSTD_compressBound(text.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
  return out;
}

}  // namespace

// A fork (or sub-agent) file copies its parent's turn lines, then adds its own turns.
TEST(Counting, CodexForkStartsFromItsParentsCopiedBlock) {
  struct Case {
    const char* name;
    const char* source;  // the fork's session_meta fields
    const char* own_time;
    const char* own_turn;  // made at the fork's own turn's time (a version 7 UUID), or an old-style id
    bool is_task;
  };
  // The parent's turn id was made at 09:00:00; the fork at 10:00:00.000.
  const Case cases[] = {
      {"fork, later turn", R"("forked_from_id":"p-1","source":"cli")", "2026-05-01T10:00:07.000Z",
       "019de2fb-3458-7000-8000-000000000001", true},
      {"fork, old-style turn ids", R"("forked_from_id":"p-1","source":"cli")", "2026-05-01T10:00:07.000Z", "t-own",
       true},
      {"sub-agent at once", R"("source":{"subagent":{"thread_spawn":{"parent_thread_id":"p-1"}}})",
       "2026-05-01T10:00:00.040Z", "019de2fb-1928-7000-8000-000000000002", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lv::test::use_utc();
    lv::test::AgentHome h;
    const std::string parent_turn = "019de2c4-2a80-7000-8000-000000000000";  // 09:00:00.000
    lv::test::write_text(h.codex_session("rollout-2026-05-01T09-00-00-p-1.jsonl"),
                         codex_parent("p-1", "2026-05-01T09:00:00.000Z", parent_turn));
    const std::string at = "2026-05-01T10:00:00.000Z";
    std::string fork =
        codex_line(at, "session_meta",
                   std::string(R"({"id":"f-1","timestamp":")") + at + R"(","cwd":"/w/fork",)" + c.source + "}");
    // The parent's lines, stamped with the fork's time.
    std::string copied = codex_parent("p-1", at, parent_turn);
    // The copy includes the parent's own session_meta with id p-1 and folder /w/p. Neither may
    // replace what the fork's first line said, which the id and cwd checks below verify.
    fork += copied;
    fork +=
        codex_line(c.own_time, "turn_context", std::string(R"({"turn_id":")") + c.own_turn + R"(","cwd":"/w/fork"})");
    fork +=
        codex_line(c.own_time, "event_msg", std::string(R"({"type":"task_started","turn_id":")") + c.own_turn + "\"}");
    fork += codex_line(c.own_time, "event_msg", token_count(3500));
    const fs::path fork_file = h.codex_session("rollout-2026-05-01T10-00-00-f-1.jsonl");
    lv::test::write_text(fork_file, fork);
    AgentSource source(Agent::codex, h.env());
    source.scan(ignore_folders);
    // The parent gives 3000. The fork's running total of 3500 includes the copied 3000, so it adds
    // 500. Counting the copied block again would give 6500.
    EXPECT_EQ(day_total(source, "2026-05-01"), 3500);
    const SessionRecord& s = source.files().at(fork_file).session;
    EXPECT_EQ(s.id, "f-1");
    EXPECT_EQ(s.cwd, "/w/fork");
    EXPECT_EQ(s.is_task, c.is_task);
  }
}

// A file is one file wherever it lies: moved to the archive, compressed there, or reached through a link.
TEST(Counting, AFileCountsOnceWhereverItLies) {
  CountRig rig;
  rig.mode("codex");
  const std::string name = "rollout-2026-05-01T09-00-00-p-1.jsonl";
  const fs::path live = rig.agents.codex_session(name);
  const std::string text = codex_parent("p-1", "2026-05-01T09:00:00.000Z", "t-1");
  lv::test::write_text(live, text);
  const fs::path archive = rig.agents.home / ".codex/archived_sessions";
  {
    Monitor m(rig.options());
    m.step(true);
    EXPECT_EQ(rig.history(m)["2026-05-01"]["codex"], 3000);
    fs::create_directories(archive);
    fs::rename(live, archive / name);
    // A move is reported as two changes, the path that vanished and the one that appeared. The
    // figure must hold both after the step that handles just these reports and after the full
    // listing that follows.
    m.changed(live);
    m.changed(archive / name);
    m.step(false);
    m.step(true);
    EXPECT_EQ(rig.history(m)["2026-05-01"]["codex"], 3000);
    m.save_state();
  }
  // After a restart, and once the archive is compressed (the plain copy goes, then comes back as a twin).
  lv::test::write_text(archive / (name + ".zst"), zstd(text));
  // Done while no Monitor runs, so the next one must link its saved record of the plain file to
  // the compressed one by itself.
  fs::remove(archive / name);
  {
    Monitor m(rig.options());
    m.step(true);
    EXPECT_EQ(rig.history(m)["2026-05-01"]["codex"], 3000);
    // Now the plain and the compressed copy lie side by side. They are one session: the total
    // stays 3000 and the source stays healthy.
    lv::test::write_text(archive / name, text);
    m.step(true);
    EXPECT_EQ(rig.history(m)["2026-05-01"]["codex"], 3000);
    EXPECT_TRUE(m.answers()->live["sources"]["codex"]["ok"]);
    m.save_state();
  }
  // A third start from what was saved while both copies were there: the saved state must not hold
  // the session twice either.
  Monitor m(rig.options());
  m.step(true);
  EXPECT_EQ(rig.history(m)["2026-05-01"]["codex"], 3000);
}

TEST(Counting, CompressedArchivesAreRead) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  const fs::path archive = h.home / ".codex/archived_sessions/rollout-2026-05-01T09-00-00-p-1.jsonl.zst";
  lv::test::write_text(archive, zstd(codex_parent("p-1", "2026-05-01T09:00:00.000Z", "t-1")));
  // A file that cannot be decompressed makes the health not ok, with zstd named in the error, but
  // does not keep its neighbour from being counted.
  lv::test::write_text(h.home / ".codex/archived_sessions/rollout-2026-05-01T09-00-00-p-2.jsonl.zst", "not zstd");
  AgentSource source(Agent::codex, h.env());
  source.scan(ignore_folders);
  EXPECT_EQ(day_total(source, "2026-05-01"), 3000);
  EXPECT_EQ(source.files().at(archive).session.title(), "Build it");
  EXPECT_FALSE(source.health().ok);
  EXPECT_NE(source.health().error.find("zstd"), std::string::npos) << source.health().error;
}

// An archive that did not change is not decompressed again: here its bytes are spoilt in place, same size and
// time, and a later listing must neither notice nor mark it for saving.
TEST(Counting, AnUnchangedCompressedArchiveIsNotReadAgain) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  const fs::path archive = h.home / ".codex/archived_sessions/rollout-2026-05-01T09-00-00-p-1.jsonl.zst";
  const std::string packed = zstd(codex_parent("p-1", "2026-05-01T09:00:00.000Z", "t-1"));
  lv::test::write_text(archive, packed);
  AgentSource source(Agent::codex, h.env());
  source.scan(ignore_folders);
  ASSERT_EQ(day_total(source, "2026-05-01"), 3000);
  // Taking the list empties it. Without this call the file's first reading would still be listed
  // when the test later expects nothing.
  source.take_changed_files();
  const auto written = fs::last_write_time(archive);
  {
    // Opening for both reading and writing keeps the existing bytes instead of truncating, so the
    // file is overwritten in place at the same size.
    std::fstream out(archive, std::ios::in | std::ios::out | std::ios::binary);
    out.write(std::string(packed.size(), 'x').data(), static_cast<std::streamsize>(packed.size()));
  }
  // Writing moved the modification time; putting it back leaves the content as the one difference.
  // Reading the file again would then fail to decompress and show in the health.
  fs::last_write_time(archive, written);
  EXPECT_FALSE(source.scan(ignore_folders));
  EXPECT_TRUE(source.take_changed_files().empty());
  EXPECT_TRUE(source.health().ok) << source.health().error;
  EXPECT_FALSE(source.refresh(archive));
  EXPECT_TRUE(source.health().ok) << source.health().error;
  EXPECT_EQ(day_total(source, "2026-05-01"), 3000);
}

TEST(Counting, AClaudeRootReachedTwiceIsReadOnce) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  lv::test::write_text(h.claude_session("-w-p", "s-1.jsonl"),
                       claude_assistant("2026-05-01T09:00:00Z", "m1", "r1", 700));
  fs::create_directories(h.home / ".config");
  // Both default Claude roots now lead to one folder. Without telling them apart by where they
  // really lie, the session would be listed twice under two paths.
  fs::create_directory_symlink(h.home / ".claude", h.home / ".config/claude");
  AgentSource source(Agent::claude, h.env());
  std::vector<fs::path> watched;
  source.scan([&](const fs::path& folder) { watched.push_back(folder); });
  EXPECT_EQ(day_total(source, "2026-05-01"), 700);
  EXPECT_EQ(source.files().size(), 1u);
  // Folders handed out for watching must go by the real path; one reached through the link would
  // have "/.config/" in it.
  for (const auto& folder : watched) EXPECT_EQ(folder.native().find("/.config/"), std::string::npos) << folder;
}

// One response in several files counts once for the agent; every file is a task of its own.
TEST(Counting, AClaudeResponseCountsOnceInAnyFile) {
  CountRig rig;
  rig.mode("claude");
  const std::string original = claude_assistant("2026-05-01T09:00:00Z", "m1", "r1", 1000, false, "s-1");
  lv::test::write_text(rig.agents.claude_session("-w-p", "s-1.jsonl"), original);
  // A branch: the earlier lines copied (with the original's session id), then its own.
  lv::test::write_text(rig.agents.claude_session("-w-p", "s-2.jsonl"),
                       original + claude_assistant("2026-05-01T09:10:00Z", "m2", "r2", 50, false, "s-1"));
  {
    Monitor m(rig.options());
    m.step(true);
    // m1 counts once and m2 adds 50: 1000 + 50. Counting by file would give 2050.
    EXPECT_EQ(rig.history(m)["2026-05-01"]["claude"], 1050);
    EXPECT_EQ(m.answers()->live["win"], 2);
    m.save_state();
  }
  // Restarted, a third copy adds only what is new.
  lv::test::write_text(rig.agents.claude_session("-w-p", "s-3.jsonl"),
                       original + claude_assistant("2026-05-01T09:20:00Z", "m3", "r3", 5, false, "s-1"));
  // A new Monitor must still know that m1 was counted, whichever file it meets it in, so s-3 adds
  // its own 5 and nothing more.
  Monitor m(rig.options());
  m.step(true);
  EXPECT_EQ(rig.history(m)["2026-05-01"]["claude"], 1055);
  EXPECT_EQ(m.answers()->live["win"], 3);
}

TEST(Counting, SideChainResponsesKeepTheirLargestLine) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  lv::test::write_text(h.claude_session("-w-p", "s-1.jsonl"),
                       claude_assistant("2026-05-01T09:00:00Z", "m1", "r1", 300));
  // A sub-agent's response in two lines, and a replay of the main conversation's response under a new request.
  lv::test::write_text(h.claude_session("-w-p", "s-1/subagents/agent-a.jsonl"),
                       claude_assistant("2026-05-01T09:01:00Z", "m9", "r9", 10, true) +
                           claude_assistant("2026-05-01T09:01:01Z", "m9", "r9", 490, true) +
                           claude_assistant("2026-05-01T09:01:02Z", "m1", "r-new", 300, true));
  AgentSource source(Agent::claude, h.env());
  source.scan(ignore_folders);
  // 300 from the main conversation plus 490 for m9, whose two lines are one response with its
  // larger figure, not 10 + 490. The replay of m1 adds nothing although its request id is new;
  // taken as a new response it would make 1090.
  EXPECT_EQ(day_total(source, "2026-05-01"), 790);
}

// The breakdown's parts are summed and compared with the single figure, and a missing side counts
// as 0: 100 against 30 + 20 gives 100, 10 against 50 gives 50, nothing against 20 gives 20, and 7
// against an empty breakdown gives 7.
TEST(Counting, CacheCreationIsTheLargerOfItsFigureAndItsBreakdown) {
  struct Case {
    const char* usage;
    long long total;
  };
  const Case cases[] = {
      {R"("cache_creation_input_tokens":100,"cache_creation":{"ephemeral_5m_input_tokens":30,"ephemeral_1h_input_tokens":20})",
       100},
      {R"("cache_creation_input_tokens":10,"cache_creation":{"ephemeral_5m_input_tokens":30,"ephemeral_1h_input_tokens":20})",
       50},
      {R"("cache_creation":{"ephemeral_1h_input_tokens":20})", 20},
      {R"("cache_creation_input_tokens":7,"cache_creation":{})", 7},
  };
  simdjson::dom::parser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usage);
    SessionRecord s;
    const std::string line =
        std::string(R"({"type":"assistant","timestamp":"2026-05-01T09:00:00Z","requestId":"r","message":{"id":"m",)") +
        R"("stop_reason":"end_turn","usage":{"input_tokens":0,"output_tokens":0,)" + c.usage + "}}}";
    read_claude_line(parser, line, s);
    EXPECT_EQ(s.tokens["2026-05-01"].total, c.total);
  }
}

TEST(Counting, AClaudeTurnEndingInAnApiErrorIsDone) {
  simdjson::dom::parser parser;
  SessionRecord s;
  read_claude_line(parser,
                   R"({"type":"user","timestamp":"2026-05-01T09:00:00Z","message":{"role":"user","content":"Go"}})", s);
  EXPECT_EQ(s.turn, TaskState::running);
  // This line has no stop_reason, so the error flag itself must end the turn. Otherwise the task
  // would show as running until the next line arrived.
  read_claude_line(parser,
                   R"({"type":"assistant","timestamp":"2026-05-01T09:00:01Z","isApiErrorMessage":true,)"
                   R"("message":{"model":"<synthetic>","content":[{"type":"text","text":"API Error: 529"}]}})",
                   s);
  EXPECT_EQ(s.turn, TaskState::done);
}

// A file replaced at its path by other content leaves what the old content counted; the same content
// written anew is counted again, correcting the day.
TEST(Counting, AReplacedFileKeepsWhatItCountedOnEarlierDays) {
  CountRig rig;
  rig.mode("claude");
  const fs::path file = rig.agents.claude_session("-w-p", "s-1.jsonl");
  lv::test::write_text(file, claude_assistant("2026-04-30T09:00:00Z", "m1", "r1", 1000));
  Monitor m(rig.options());
  m.step(true);
  const fs::path next = file.parent_path() / "next.tmp";
  lv::test::write_text(next, claude_assistant("2026-05-01T09:00:00Z", "m2", "r2", 50));
  fs::rename(next, file);
  m.changed(file);
  m.step(false);
  // The path now holds a different first line, so the old content's 1000 stays on its day while
  // the new content adds 50 on another.
  EXPECT_EQ(rig.history(m)["2026-04-30"]["claude"], 1000);
  EXPECT_EQ(rig.history(m)["2026-05-01"]["claude"], 50);
  // The same first line written anew with less after it (an older copy put back): what the longer copy
  // counted stays.
  const std::string first = claude_assistant("2026-05-01T09:00:00Z", "m2", "r2", 50);
  // The first line is the same as before, so this is the same session grown longer: the day
  // becomes 50 + 9, and m2 is not added to its earlier 50.
  lv::test::write_text(file, first + claude_assistant("2026-05-01T09:05:00Z", "m3", "r3", 9));
  m.changed(file);
  m.step(false);
  lv::test::write_text(next, first);
  fs::rename(next, file);
  m.changed(file);
  m.step(false);
  // The file now holds just 50 for this day, but the 9 that the longer copy counted remains. A
  // plain recount would give 50, and adding the recount to the old figure 109.
  EXPECT_EQ(rig.history(m)["2026-05-01"]["claude"], 59);
  EXPECT_EQ(rig.history(m)["2026-04-30"]["claude"], 1000);
}

// Without a journal, the kept history stands against a lower recount of the files still there (what files gone
// since counted), while days only gone files held stay.
TEST(Counting, AKeptFigureStandsAgainstALowerRecount) {
  CountRig rig;
  rig.mode("codex");
  lv::test::write_text(rig.agents.codex_session("rollout-2026-05-01T09-00-00-p-1.jsonl"),
                       codex_parent("p-1", "2026-05-01T09:00:00.000Z", "t-1"));
  // Each entry tries one rule, and the larger figure wins per agent and day: 6000 kept against
  // 3000 counted gives 6000, and 2000 against 3000 gives 3000. Claude's figures and April 20 have
  // no file behind them and stay. The 1999 day is outside the range of work days and is dropped.
  lv::test::write_text(rig.folder / "daily_history.json",
                       R"({"2026-05-01":{"codex":6000,"claude":100},"2026-04-20":{"codex":5,"claude":7},)"
                       R"("2026-04-21":{"codex":2000},"1999-01-01":{"codex":9}})");
  lv::test::write_text(rig.agents.codex_session("rollout-2026-04-21T09-00-00-p-2.jsonl"),
                       codex_parent("p-2", "2026-04-21T09:00:00.000Z", "t-1"));
  {
    Monitor m(rig.options());
    m.step(true);
    const json history = rig.history(m);
    EXPECT_EQ(history["2026-05-01"]["codex"], 6000);
    EXPECT_EQ(history["2026-05-01"]["claude"], 100);
    EXPECT_EQ(history["2026-04-21"]["codex"], 3000);  // a higher recount stands
    EXPECT_EQ(history["2026-04-20"]["codex"], 5);
    EXPECT_EQ(history["2026-04-20"]["claude"], 7);
    EXPECT_FALSE(history.contains("1999-01-01"));
    m.save_state();
  }
  // The second start has both the saved state and the history file. The kept 6000 must not be
  // added to the recount, so the result is 6000 again and not 9000.
  Monitor m(rig.options());
  m.step(true);
  EXPECT_EQ(rig.history(m)["2026-05-01"]["codex"], 6000);
  EXPECT_EQ(rig.history(m)["2026-04-20"]["codex"], 5);
  EXPECT_EQ(read_json(rig.folder / "daily_history.json"), rig.history(m));
}

// Whatever a file holds, the counts are whole numbers within [0, 10^15] on days that can be work days.
TEST(Counting, CountsAndDaysStayInRange) {
  CountRig rig;
  rig.mode("claude");
  std::string text;
  text += claude_assistant("2026-05-01T09:00:00Z", "m1", "r1", 5'000'000'000'000'000'000LL / 1000 * 1000);
  text +=
      R"({"type":"assistant","timestamp":"2026-05-01T09:00:00Z","requestId":"r2","message":{"id":"m2","usage":{"output_tokens":5e18}}})"
      "\n";
  text +=
      R"({"type":"assistant","timestamp":"2026-05-01T09:00:00Z","requestId":"r3","message":{"id":"m3","usage":{"output_tokens":-5}}})"
      "\n";
  text +=
      R"({"type":"assistant","timestamp":"2026-05-01T09:00:00Z","requestId":"r4","message":{"id":"m4","usage":{"output_tokens":2.5}}})"
      "\n";
  // Together 1.8 * 10^15, so these lines alone pass the limit of 10^15 whatever the odd ones above
  // contribute. Each has its own message id, or they would count as one response.
  for (int i = 0; i < 3; ++i)
    text += claude_assistant("2026-05-01T09:00:00Z", "b" + std::to_string(i), "r", 600'000'000'000'000LL);
  text += claude_assistant("2019-12-31T09:00:00Z", "old", "r", 11);
  text += claude_assistant("2031-01-01T09:00:00Z", "new", "r", 13);
  text += claude_assistant("2026-04-30T09:00:00Z", "ok", "r", 17);
  lv::test::write_text(rig.agents.claude_session("-w-p", "s-1.jsonl"), text);
  Monitor m(rig.options());
  m.step(true);
  m.save_state();
  const json history = read_json(rig.folder / "daily_history.json");
  EXPECT_EQ(history["2026-05-01"]["claude"], kMaxTokens);
  EXPECT_EQ(history["2026-04-30"]["claude"], 17);
  // Two days remain: the responses of 2019 and 2031 lie outside the accepted range and leave no
  // entry at all, not even one of 0.
  EXPECT_EQ(history.size(), 2u) << history.dump();
  // The rig's clock stands at 2026-05-01, so the day file holds that day's capped figure.
  EXPECT_EQ(read_json(rig.folder / "daily.json")["tokens"]["claude"], kMaxTokens);
}

// A file name that is not UTF-8 is a file like any other.
TEST(Counting, AFileNameOfAnyBytesIsCountedAndSaved) {
  CountRig rig;
  rig.mode("claude");
  // The bytes ff, fe and 80 cannot stand alone in UTF-8. The JSON library refuses to write such
  // strings by default, so a raw name passed into an answer or a saved file would make the writing
  // fail.
  const fs::path file = rig.agents.claude_session("-w-\xff", "s-\xfe\x80.jsonl");
  lv::test::write_text(file, claude_assistant("2026-05-01T09:00:00Z", "m1", "r1", 42));
  {
    Monitor m(rig.options());
    m.step(true);
    m.save_state();
    EXPECT_EQ(rig.history(m)["2026-05-01"]["claude"], 42);
    EXPECT_EQ(read_json(rig.folder / "daily.json")["tokens"]["claude"], 42);
    // The id shown is the file name without its extension, each invalid byte replaced by U+FFFD
    // (ef bf bd in UTF-8). Different names can look alike this way, so the shown id cannot stand
    // for the file in the saved state.
    EXPECT_EQ(m.answers()->live["tasks"][0]["id"], "s-\xef\xbf\xbd\xef\xbf\xbd");
  }
  // Restarted, the file is known by its own name: nothing is counted again.
  lv::test::append_text(file, claude_assistant("2026-05-01T09:01:00Z", "m2", "r2", 8));
  // The saved name must match the raw bytes on disk for the count to go on: 42 from before and 8
  // appended make 50.
  Monitor m(rig.options());
  m.step(true);
  EXPECT_EQ(rig.history(m)["2026-05-01"]["claude"], 50);
}

// The saved state grows by what changed; files gone for good leave their figures and nothing else.
TEST(Counting, SavedStateGrowsByWhatChanged) {
  CountRig rig;
  rig.mode("codex");
  for (int i = 0; i < 200; ++i)
    lv::test::write_text(rig.agents.codex_session("rollout-2026-05-01T09-00-00-p-" + std::to_string(i) + ".jsonl"),
                         codex_parent("p-" + std::to_string(i), "2026-05-01T09:00:00.000Z", "t-1"));
  const fs::path state = rig.folder / "monitor_state.journal";
  const fs::path busy = rig.agents.codex_session("rollout-2026-05-01T09-00-00-p-7.jsonl");
  const fs::path gone = rig.agents.codex_session("rollout-2026-05-01T09-00-00-p-8.jsonl");
  Monitor m(rig.options());
  m.step(true);
  m.save_state();
  const auto whole = fs::file_size(state);
  // The running total goes from 3000 to 3100, so one file of 200 changes and the day gains 100.
  lv::test::append_text(busy, codex_line("2026-05-01T09:30:00Z", "event_msg", token_count(3100)));
  m.changed(busy);
  m.step(false);
  m.save_state();
  // Sizes are unsigned, so a state file that shrank would wrap to a huge number and fail here too.
  // One changed file may add less than 2000 bytes, while the first save took more than 60,000 for
  // all of them.
  EXPECT_LT(fs::file_size(state) - whole, 2000u);
  EXPECT_GT(whole, 200 * 300u);
  m.save_state();
  const auto grown = fs::file_size(state);
  EXPECT_EQ(fs::file_size(state), grown);  // nothing changed, nothing written

  fs::remove(gone);
  // The removal was not reported through changed(), so a full listing is needed to find the file
  // missing.
  m.step(true);
  m.save_state();
  // The removed file's 3000 still count: 200 * 3000 + 100 = 600,100.
  EXPECT_EQ(rig.history(m)["2026-05-01"]["codex"], 200 * 3000 + 100);
  Monitor restarted(rig.options());
  // No step has run on this Monitor, so the figure comes from the saved state alone, gone file
  // included.
  EXPECT_EQ(rig.history(restarted)["2026-05-01"]["codex"], 200 * 3000 + 100);
}

// The kept history follows the answers after a full listing at once, between listings every few seconds.
TEST(Counting, TheKeptHistoryIsWrittenEveryFewSeconds) {
  CountRig rig;
  rig.mode("claude");
  const fs::path file = rig.agents.claude_session("-w-p", "s-1.jsonl");
  lv::test::write_text(file, claude_assistant("2026-05-01T09:00:00Z", "m1", "r1", 42));
  Monitor m(rig.options());
  m.step(true);
  EXPECT_EQ(read_json(rig.folder / "daily_history.json")["2026-05-01"]["claude"], 42);
  lv::test::append_text(file, claude_assistant("2026-05-01T09:01:00Z", "m2", "r2", 8));
  m.changed(file);
  m.step(false);
  EXPECT_EQ(rig.history(m)["2026-05-01"]["claude"], 50);
  // The answer already says 50 while the file on disk still says 42: no time has passed on the
  // rig's clock since the last write, so this step leaves the file alone.
  EXPECT_EQ(read_json(rig.folder / "daily_history.json")["2026-05-01"]["claude"], 42);
  // No file changed in this step; the passed time alone makes the waiting figure due for writing.
  rig.now += 5;
  m.step(false);
  EXPECT_EQ(read_json(rig.folder / "daily_history.json")["2026-05-01"]["claude"], 50);
  lv::test::append_text(file, claude_assistant("2026-05-01T09:02:00Z", "m3", "r3", 1));
  m.changed(file);
  m.step(false);
  // save_state writes the history without waiting, so a stop between two timed writes loses
  // nothing. The clock has not moved since the last write, so the step before could not have
  // brought the 51.
  m.save_state();
  EXPECT_EQ(read_json(rig.folder / "daily_history.json")["2026-05-01"]["claude"], 51);
}
