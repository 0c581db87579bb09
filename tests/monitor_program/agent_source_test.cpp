/*
 * Lays an agent's session files in a home made for the test, lets AgentSource read them, and
 * checks the day tokens, turn states, titles and health it keeps. scan walks the agent's roots and
 * refresh looks at one file again; both return whether something changed and leave the result in
 * the WatchedFile stored under that path. One source is often asked twice, to show what carries
 * over between looks. The last three tests need no files: they try the folder variables, single
 * Codex lines and time stamps directly. Where days are checked UTC is set first, since a record's
 * day is a local one.
 */
#include "monitor_program/agent_source.h"

#include <gtest/gtest.h>

#include <ctime>

#include "monitor_program/line_readers.h"
#include "monitor_program/text.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace lv::monitor_program;

namespace {

// One fixture and what a single scan of it must yield. total and fresh are the figures of
// 2026-05-01 alone, and skipped is the number of lines that could not be read; a value other than
// 0 also makes the source's health not ok.
struct SourceCase {
  const char* name;
  Agent agent;
  const char* fixture;
  long long total, fresh;
  TaskState turn;
  const char* title;
  const char* project_cwd;
  const char* activity;
  long long skipped;
};

// Each fixture holds the duplicates its agent writes: repeated Codex totals, a fork's replayed burst,
// several Claude lines of one response and a side chain's copy, Qwen records copied by a branch.
const SourceCase kCases[] = {
    {"codex turn", Agent::codex, "codex_turns.jsonl", 1700, 900, TaskState::done, "Add the cart page", "/home/u/shop",
     "All done: cart page and total", 1},
    {"codex fork", Agent::codex, "codex_fork.jsonl", 600, 400, TaskState::running, "", "/home/u/shop",
     "Reading the cart code", 0},
    {"claude session", Agent::claude, "claude_session.jsonl", 3291, 291, TaskState::done, "Parser refactor",
     "/home/u/parser", "Done refactoring", 1},
    {"claude interrupted", Agent::claude, "claude_interrupted.jsonl", 100, 10, TaskState::idle, "Faster builds",
     "/home/u/site", "Bash", 0},
    {"qwen session", Agent::qwen, "qwen_session.jsonl", 13300, 4300, TaskState::done, "Test suite", "/home/u/qapp",
     "Tests written and passing", 1},
};

// The path must lie where the agent itself would write, because the scan finds files by walking
// the agent's folders. The return after the switch is reached only by a value outside the three
// agents.
fs::path place(const lv::test::AgentHome& h, Agent agent, const std::string& fixture) {
  switch (agent) {
    case Agent::codex:
      return h.codex_session("rollout-2026-05-01T10-00-00-" + fixture);
    case Agent::claude:
      return h.claude_session("-home-u-p", fixture);
    case Agent::qwen:
      return h.qwen_session("-home-u-qapp", fixture);
  }
  return {};
}

// scan reports folders through this callback so that a caller can watch them; these tests call
// refresh themselves and need no watching.
const auto no_folder = [](const fs::path&) {};

}  // namespace

TEST(AgentSource, ReadsEachAgentsSessionFile) {
  lv::test::use_utc();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    lv::test::AgentHome h;
    const fs::path file = place(h, c.agent, c.fixture);
    lv::test::write_text(file, lv::test::read_fixture(c.fixture));
    AgentSource source(c.agent, h.env());
    EXPECT_TRUE(source.scan(no_folder));
    // Stops the test here if the file was not found, since at(file) below would throw.
    ASSERT_EQ(source.files().size(), 1u);
    const WatchedFile& f = source.files().at(file);
    const auto day = f.session.tokens.find("2026-05-01");
    ASSERT_NE(day, f.session.tokens.end());
    EXPECT_EQ(day->second.total, c.total);
    EXPECT_EQ(day->second.fresh, c.fresh);
    EXPECT_EQ(f.session.turn, c.turn);
    EXPECT_EQ(f.session.title(), c.title);
    EXPECT_EQ(f.session.cwd, c.project_cwd);
    EXPECT_EQ(f.session.activity, c.activity);
    EXPECT_EQ(f.skipped, c.skipped);
    EXPECT_EQ(source.health().ok, c.skipped == 0);
    // Nothing changed: a second look reads nothing and counts nothing again.
    EXPECT_FALSE(source.scan(no_folder));
    EXPECT_EQ(source.files().at(file).session.tokens.at("2026-05-01").total, c.total);
  }
}

// A file read in two parts must end with the figures of one read at once: the same 1700 tokens and
// finished turn that the table above expects of this fixture.
TEST(AgentSource, AppendedLinesAddOnlyWhatIsNew) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  const fs::path file = h.codex_session("rollout-2026-05-01T10-00-00-th-1.jsonl");
  const std::string text = lv::test::read_fixture("codex_turns.jsonl");
  // Cuts just behind the first line break after the middle, so both parts hold whole lines. With
  // 1000 bytes and a break at 540, the first part is bytes 0 to 540 and the second starts at 541.
  const auto half = text.find("\n", text.size() / 2) + 1;
  lv::test::write_text(file, text.substr(0, half));
  AgentSource source(Agent::codex, h.env());
  source.scan(no_folder);
  // The first half holds the turn's start but not its end, which proves that the later change to
  // done comes from the appended part.
  EXPECT_EQ(source.files().at(file).session.turn, TaskState::running);
  lv::test::append_text(file, text.substr(half));
  EXPECT_TRUE(source.refresh(file));
  EXPECT_EQ(source.files().at(file).session.tokens.at("2026-05-01").total, 1700);
  EXPECT_EQ(source.files().at(file).session.turn, TaskState::done);
}

TEST(AgentSource, ReplacedFileIsReadAgainWhole) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  const fs::path file = h.qwen_session("-home-u-qapp", "qs-1.jsonl");
  lv::test::write_text(file, lv::test::read_fixture("qwen_session.jsonl"));
  AgentSource source(Agent::qwen, h.env());
  source.scan(no_folder);
  const long long whole = source.files().at(file).session.tokens.at("2026-05-01").total;
  // A shorter file in its place: what it now holds is read from its start, and what the longer one counted
  // stays counted.
  const std::string first = lv::test::read_fixture("qwen_session.jsonl");
  // Written beside the target and then renamed over it, so the path leads to another file instead
  // of the old one cut short. Staying in one folder keeps the rename within one file system.
  const fs::path fresh = file.parent_path() / "next.tmp";
  // Keeps the first two lines: the inner find gives the first break, the outer one the second, and
  // + 1 includes it. For "a\nb\nc\n" these are 1 and 3, so 4 bytes remain.
  lv::test::write_text(fresh, first.substr(0, first.find('\n', first.find('\n') + 1) + 1));
  fs::rename(fresh, file);
  EXPECT_TRUE(source.refresh(file));
  const WatchedFile& f = source.files().at(file);
  EXPECT_GT(whole, 12300);
  // The replaced content's tokens move to gone_days in full, while the file's own session starts
  // empty. Its two lines bring no tokens, so the day must be missing from the session, not carried
  // over.
  EXPECT_EQ(source.gone_days().at("2026-05-01").total, whole) << f.position.offset << " " << f.error;
  EXPECT_FALSE(f.session.tokens.contains("2026-05-01"));
  EXPECT_EQ(f.session.turn, TaskState::running);
  // The whole fixture has one unreadable line, as the table above shows. A 0 here means that the
  // file's skip count was started anew along with its session.
  EXPECT_EQ(f.skipped, 0);
}

TEST(AgentSource, CodexTitleComesFromTheSessionIndexAndArchivesDefer) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  const std::string name = "rollout-2026-05-01T10-00-00-th-1.jsonl";
  lv::test::write_text(h.codex_session(name), lv::test::read_fixture("codex_turns.jsonl"));
  // The same file name in the archive folder. Counting both would double the session, so the live
  // copy stands and the archived one gets no entry in files().
  lv::test::write_text(h.home / ".codex/archived_sessions" / name, lv::test::read_fixture("codex_turns.jsonl"));
  // Two entries for one id: the second, later both in the file and in updated_at, must give the
  // name.
  lv::test::write_text(h.home / ".codex/session_index.jsonl",
                       "{\"id\":\"th-1\",\"thread_name\":\"Old name\",\"updated_at\":\"2026-05-01T10:00:00Z\"}\n"
                       "{\"id\":\"th-1\",\"thread_name\":\"Cart page\",\"updated_at\":\"2026-05-01T10:01:00Z\"}\n");
  AgentSource source(Agent::codex, h.env());
  source.scan(no_folder);
  EXPECT_EQ(source.files().size(), 1u);  // the archived copy is not counted twice
  EXPECT_EQ(source.thread_names().at("th-1"), "Cart page");
}

TEST(AgentSource, HealthNamesWhatTheUserCanMend) {
  lv::test::AgentHome h;
  // No Claude folder has been made yet, so the scan has no root to read. The error must name the
  // variable that sets the folder, which tells the user where to look.
  AgentSource missing(Agent::claude, h.env());
  missing.scan(no_folder);
  EXPECT_FALSE(missing.health().ok);
  EXPECT_NE(missing.health().error.find("folder not found"), std::string::npos);
  EXPECT_NE(missing.health().error.find("CLAUDE_CONFIG_DIR"), std::string::npos);

  const fs::path file = h.claude_session("-p", "s.jsonl");
  lv::test::write_text(file, lv::test::read_fixture("claude_interrupted.jsonl"));
  AgentSource ok(Agent::claude, h.env());
  ok.scan(no_folder);
  EXPECT_TRUE(ok.health().ok) << ok.health().error;
  // The same source goes from healthy to not ok through a refresh alone: health follows
  // single-file looks and does not wait for the next scan.
  lv::test::append_text(file, "{broken\n");
  ok.refresh(file);
  EXPECT_FALSE(ok.health().ok);
  EXPECT_NE(ok.health().error.find("1 unreadable line skipped"), std::string::npos);
}

TEST(AgentSource, SubAgentTranscriptsCountTokensButAreNoTasks) {
  lv::test::use_utc();
  lv::test::AgentHome h;
  // The "subagents" folder below the session's own folder is what sets this file apart; its
  // content is the fixture that the table above reads as a session of 100 tokens.
  const fs::path file = h.claude_session("-p", "cs-1/subagents/agent-7.jsonl");
  lv::test::write_text(file, lv::test::read_fixture("claude_interrupted.jsonl"));
  AgentSource source(Agent::claude, h.env());
  source.scan(no_folder);
  EXPECT_FALSE(source.files().at(file).session.is_task);
  EXPECT_EQ(source.files().at(file).session.tokens.at("2026-05-01").total, 100);
  // With no task among the files there is no activity to report, so the value stays 0 although
  // tokens were counted.
  EXPECT_EQ(source.last_active(), 0);
}

TEST(AgentSource, FoldersFollowTheAgentsVariables) {
  // HOME is set as well, so the first three checks also prove that an agent's own variable wins
  // over the default below HOME. The Claude variable takes a list: "/a,/b" becomes two roots, in
  // that order.
  const auto env = [](const char* name) -> std::string {
    const std::string n = name;
    if (n == "HOME") return "/h";
    if (n == "CODEX_HOME") return "/c";
    if (n == "CLAUDE_CONFIG_DIR") return "/a,/b";
    if (n == "QWEN_RUNTIME_DIR") return "/r";
    return "";
  };
  EXPECT_EQ(AgentSource(Agent::codex, env).roots(), std::vector<fs::path>{"/c"});
  EXPECT_EQ(AgentSource(Agent::claude, env).roots(), (std::vector<fs::path>{"/a", "/b"}));
  EXPECT_EQ(AgentSource(Agent::qwen, env).roots(), std::vector<fs::path>{"/r"});
  const auto plain = [](const char* name) { return std::string(name) == "HOME" ? "/h" : ""; };
  EXPECT_EQ(AgentSource(Agent::claude, plain).roots(), (std::vector<fs::path>{"/h/.claude", "/h/.config/claude"}));
  EXPECT_EQ(AgentSource(Agent::qwen, plain).roots(), std::vector<fs::path>{"/h/.qwen"});
}

// Codex lines whose first bytes decide whether they are parsed: whatever the layout, the outcome is that of
// a full parse.
TEST(AgentSource, CodexLinesPassedByUnparsedTeachWhatAParseWould) {
  struct LineCase {
    const char* name;
    const char* line;
    bool passed;  // decided from the first bytes alone
    LineOutcome outcome;
    const char* updated;
    const char* activity;
  };
  // Lines may be passed by unparsed only in the exact layout of the first two rows, as they teach
  // nothing but their time. A tool call must be parsed because its name becomes the activity,
  // however its type is escaped or placed. The cut-short line begins like the first row yet must
  // come out malformed, so a matching beginning does not settle it.
  const LineCase cases[] = {
      {"reasoning", R"({"timestamp":"T1","type":"response_item","payload":{"type":"reasoning","summary":[]}})", true,
       LineOutcome::used, "T1", ""},
      {"no time stamp", R"({"timestamp":"","type":"response_item","payload":{"type":"message"}})", true,
       LineOutcome::used, "", ""},
      {"tool call", R"({"timestamp":"T2","type":"response_item","payload":{"type":"function_call","name":"shell"}})",
       false, LineOutcome::used, "T2", "shell"},
      {"escaped tool call type",
       R"({"timestamp":"T3","type":"response_item","payload":{"type":"function\u005fcall","name":"grep"}})", false,
       LineOutcome::used, "T3", "grep"},
      {"payload type after the name",
       R"({"timestamp":"T4","type":"response_item","payload":{"name":"ls","type":"function_call"}})", false,
       LineOutcome::used, "T4", "ls"},
      {"type after the payload",
       R"({"timestamp":"T5","payload":{"type":"function_call","name":"cat"},"type":"response_item"})", false,
       LineOutcome::used, "T5", "cat"},
      {"escaped quote in the time stamp",
       R"({"timestamp":"T\"6","type":"response_item","payload":{"type":"reasoning"}})", false, LineOutcome::used,
       "T\"6", ""},
      {"spaces between fields", R"({"timestamp": "T7", "type": "response_item", "payload": {"type": "reasoning"}})",
       false, LineOutcome::used, "T7", ""},
      {"cut short", R"({"timestamp":"T8","type":"response_item","payload":{"type":"reasoning")", false,
       LineOutcome::malformed, "", ""},
      {"other record", R"({"timestamp":"T9","type":"event_msg","payload":{"type":"agent_reasoning","text":"hm"}})",
       false, LineOutcome::used, "T9", "hm"},
  };
  simdjson::dom::parser parser;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(passing_response_item(c.line).has_value(), c.passed);
    // A new record for each line, so a time or activity left by the row before cannot satisfy the
    // checks.
    SessionRecord session;
    EXPECT_EQ(read_codex_line(parser, c.line, session), c.outcome);
    EXPECT_EQ(session.updated, c.updated);
    EXPECT_EQ(session.activity, c.activity);
  }
}

// Time stamps are turned into moments and days by hand: the same as the C library gives, out-of-range fields
// carried over alike.
TEST(AgentSource, TimeStampsGiveTheMomentsAndDaysOfTheCLibrary) {
  lv::test::use_utc();
  // The fields stand as written in the text, out-of-range values included, and offset is in
  // seconds east of UTC.
  struct TimeCase {
    const char* text;
    int year, month, day, hour, minute, second;
    long offset;
  };
  const TimeCase cases[] = {
      {"2026-05-01T10:00:05Z", 2026, 5, 1, 10, 0, 5, 0},
      {"2026-05-01T10:00:05.123+08:00", 2026, 5, 1, 10, 0, 5, 8 * 3600},
      {"2024-02-29T23:59:60Z", 2024, 2, 29, 23, 59, 60, 0},
      {"2026-02-31T00:00:00Z", 2026, 2, 31, 0, 0, 0, 0},
      {"1969-12-31T23:59:59-0130", 1969, 12, 31, 23, 59, 59, -(3600 + 30 * 60)},
      {"1900-03-01 00:00:00Z", 1900, 3, 1, 0, 0, 0, 0},
      {"2000-01-01T00:00:00", 2000, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // timegm carries excess fields over, so February 31 of 2026 becomes March 3 and second 60 the
    // next minute. Subtracting the offset gives UTC: 10:00:05+08:00 is 02:00:05Z, and
    // 1969-12-31T23:59:59-0130 is -1 + 5400 = 5399.
    const std::time_t expected = ::timegm(&tm) - c.offset;
    const auto parsed = parse_iso_time(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, expected);
    std::tm local{};
    ::localtime_r(&expected, &local);
    char day[16];
    std::strftime(day, sizeof(day), "%Y-%m-%d", &local);
    // Days before 2020 are no agent's work.
    EXPECT_EQ(record_day(c.text), c.year >= 2020 ? std::string(day) : std::string());
  }
  // Not every field is carried over: a day past the month's end is, but month 13 gives no time.
  EXPECT_FALSE(parse_iso_time("2026-13-01T00:00:00Z").has_value());
}
