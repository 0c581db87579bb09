/*
 * Runs a Monitor one step at a time over a temporary home folder and checks the answers it
 * publishes and the terminals it raises. A Rig supplies the clock, the process list and the raise
 * call, so a test changes the world between steps by editing the Rig or its files, then reads the
 * live answer. In the states array 1 is a task at work, 2 a finished one, 0 a finished one already
 * seen, 3 an offline one and 4 an empty slot.
 */
#include "monitor_program/monitor_core.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "monitor_program/text.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace lv::monitor_program;
using nlohmann::json;

namespace {

// The options hold callbacks that capture this, so a Rig must stay in place and outlive the
// monitors made from it. In return, a change to now or processes reaches a monitor that is already
// running. The agents member comes before folder because folder's initializer reads it.
struct Rig {
  lv::test::AgentHome agents;
  fs::path folder = agents.folder.path / "monitor";
  std::time_t now = *parse_iso_time("2026-05-01T12:00:00Z");
  std::vector<AgentProcess> processes;
  std::vector<pid_t> raised;

  Rig() {
    // Expected days and times in the tests are written in UTC, so the local zone is fixed before a
    // monitor exists.
    lv::test::use_utc();
    fs::create_directories(folder);
  }
  MonitorOptions options() {
    MonitorOptions o;
    o.folder = folder;
    o.env = agents.env();
    o.clock = [this] { return now; };
    o.processes = [this] { return processes; };
    // Records the pid instead of touching a window, and reports success.
    o.raise = [this](pid_t pid) {
      raised.push_back(pid);
      return RaiseOutcome{true, "test window"};
    };
    return o;
  }
  void mode(const std::string& word) { lv::test::write_text(folder / "harness_mode.txt", word); }
  json live(Monitor& m) { return m.answers()->live; }
  fs::path codex(const std::string& fixture) {
    const fs::path file = agents.codex_session("rollout-2026-05-01T10-00-00-" + fixture);
    lv::test::write_text(file, lv::test::read_fixture(fixture));
    return file;
  }
  fs::path claude(const std::string& fixture) {
    const fs::path file = agents.claude_session("-home-u-parser", fixture);
    lv::test::write_text(file, lv::test::read_fixture(fixture));
    return file;
  }
};

// Counts back from the real clock, not from the Rig's now. Tests that judge how long a session has
// been quiet therefore set now from std::time first; where only the order of two files matters,
// the fixed date will do.
void age(const fs::path& file, int seconds_ago) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

}  // namespace

TEST(Monitor, FollowedAgentsTasksFillTheSlotsFromSlotOne) {
  Rig rig;
  rig.codex("codex_turns.jsonl");
  rig.codex("codex_fork.jsonl");
  rig.mode("codex");
  Monitor m(rig.options());
  m.step(true);
  const json live = rig.live(m);
  EXPECT_EQ(live["mode"], "codex");
  EXPECT_EQ(live["harness"], "codex");
  EXPECT_EQ(live["harness_label"], "Codex");
  EXPECT_EQ(live["win"], 2);
  EXPECT_EQ(live["states"], json::parse("[1,2,4,4]"));  // the fork worked last: slot 1
  ASSERT_EQ(live["tasks"].size(), 2u);
  EXPECT_EQ(live["tasks"][0]["id"], "th-2");
  EXPECT_EQ(live["tasks"][1]["id"], "th-1");
  EXPECT_EQ(live["tasks"][1]["title"], "Add the cart page");
  EXPECT_EQ(live["tasks"][1]["project"], "shop");
  EXPECT_EQ(live["tasks"][1]["activity"], "All done: cart page and total");
  EXPECT_EQ(live["tasks"][1]["updated"], "2026-05-01 10:00:09");  // the local time, here UTC
  // The total covers both sessions: codex_turns alone gives 1700, as the tally test shows, so the
  // fork adds 600.
  EXPECT_EQ(live["tokens_today"]["codex"], 2300);
  EXPECT_EQ(live["tokens_today_new"]["codex"], 1300);
  EXPECT_FALSE(live["sources"]["codex"]["ok"]);  // the fixture's malformed line
  EXPECT_FALSE(live["sources"]["trae"]["ok"]);
  EXPECT_NE(live["sources"]["trae"]["error"].get<std::string>().find("desktop program"), std::string::npos);
}

TEST(Monitor, QuietSessionWithoutItsProcessIsOffline) {
  Rig rig;
  const fs::path file = rig.codex("codex_fork.jsonl");
  rig.mode("codex");
  // The file is stamped with the real present, so to the monitor it has been quiet for about 1000
  // seconds.
  rig.now = std::time(nullptr) + 1000;
  age(file, 0);
  Monitor m(rig.options());
  m.step(true);
  EXPECT_EQ(rig.live(m)["states"][0], 3);
  // The session file stays as it was; the running process alone brings the task back from offline.
  rig.processes = {{"codex", 4242, "/home/u/shop"}};
  rig.now += 10;  // past the process list's refresh
  m.step(false);
  EXPECT_EQ(rig.live(m)["states"][0], 1);
}

TEST(Monitor, AutoFollowsTheMappedAgentThatWorkedLast) {
  Rig rig;
  const fs::path codex = rig.codex("codex_turns.jsonl");
  const fs::path claude = rig.claude("claude_session.jsonl");
  rig.mode("auto");
  // Codex sits on layers 3 and 5, and the answer names layer 3.
  lv::test::write_text(rig.folder / "harness_map.json", R"({"mapping":{"1":"claude","3":"codex","5":"codex"}})");
  age(claude, 100);
  age(codex, 10);
  Monitor m(rig.options());
  m.step(true);
  json live = rig.live(m);
  EXPECT_EQ(live["mode"], "auto");
  EXPECT_EQ(live["harness"], "codex");
  EXPECT_EQ(live["layer"], 3);
  EXPECT_EQ(live["mapped"], true);

  // Claude's file is now 1 second old against at least 10 for the Codex one, so the choice flips
  // and the layer follows.
  age(claude, 1);
  m.step(true);
  live = rig.live(m);
  EXPECT_EQ(live["harness"], "claude");
  EXPECT_EQ(live["harness_label"], "Claude Code");
  EXPECT_EQ(live["layer"], 1);
  EXPECT_EQ(live["tasks"][0]["title"], "Parser refactor");

  // No watched agent in the map: the one that worked last, unmapped and without a layer.
  lv::test::write_text(rig.folder / "harness_map.json", R"({"mapping":{"2":"trae"}})");
  // A changed map is picked up by step(false) as well.
  m.step(false);
  live = rig.live(m);
  EXPECT_EQ(live["harness"], "claude");
  EXPECT_EQ(live["mapped"], false);
  EXPECT_FALSE(live.contains("layer"));
}

TEST(Monitor, OffReadsNothing) {
  Rig rig;
  rig.mode("off");
  Monitor m(rig.options());
  // The session exists before the first step and would count 1700 tokens if it were read, so the
  // zero below shows that it was not.
  rig.codex("codex_turns.jsonl");
  m.step(true);
  const json live = rig.live(m);
  EXPECT_EQ(live["mode"], "off");
  EXPECT_EQ(live["harness"], "");
  EXPECT_EQ(live["win"], 0);
  EXPECT_EQ(live["states"], json::parse("[4,4,4,4]"));
  EXPECT_EQ(live["tokens_today"]["codex"], 0);
  EXPECT_EQ(live["sources"]["codex"]["error"], "monitoring is off");
}

TEST(Monitor, SlotLinesRaiseTheTasksTerminalOnceEach) {
  Rig rig;
  rig.codex("codex_turns.jsonl");
  rig.codex("codex_fork.jsonl");
  rig.mode("codex");
  // Both processes run in the same folder, so the folder alone cannot pick the terminal; the
  // task's agent has to decide as well.
  rig.processes = {{"codex", 4242, "/home/u/shop"}, {"claude", 5151, "/home/u/shop"}};
  const fs::path commands = rig.folder / "ble_commands.txt";
  lv::test::write_text(commands, "K:1\n");  // from before the monitor ever ran: never acted on
  {
    Monitor m(rig.options());
    m.step(true);
    EXPECT_TRUE(rig.raised.empty());
    lv::test::append_text(commands, "K:2\nK:9\nnoise\n");
    m.step(false);
    // Only K:2 names a filled slot. K:9 lies beyond the four slots and the last line is no
    // command, so one raise results.
    EXPECT_EQ(rig.raised, std::vector<pid_t>{4242});
    // The done task in slot 2 has been seen.
    EXPECT_EQ(rig.live(m)["states"], json::parse("[1,0,4,4]"));
    // Saved before the first monitor goes, so that the next one knows K:2 was handled and the task
    // in slot 2 was seen.
    m.save_state();
  }
  Monitor restarted(rig.options());
  restarted.step(true);
  EXPECT_EQ(rig.raised.size(), 1u);
  EXPECT_EQ(rig.live(restarted)["states"], json::parse("[1,0,4,4]"));
  // A line added after the restart is acted on, so the count goes from one to two.
  lv::test::append_text(commands, "K:1\n");
  restarted.step(false);
  EXPECT_EQ(rig.raised.size(), 2u);
}

TEST(Monitor, TalliesSurviveRestartsAndTheAgentsCleanUps) {
  Rig rig;
  const fs::path file = rig.codex("codex_turns.jsonl");
  rig.mode("codex");
  // An earlier day is already on disk; it has to come through next to the new one.
  lv::test::write_text(rig.folder / "daily_history.json", R"({"2026-04-30":{"codex":5,"claude":7}})");
  {
    Monitor m(rig.options());
    m.step(true);
    m.save_state();
  }
  std::ifstream daily_file(rig.folder / "daily.json");
  const json daily = json::parse(daily_file);
  EXPECT_EQ(daily["day"], "2026-05-01");
  EXPECT_EQ(daily["tokens"]["codex"], 1700);
  EXPECT_EQ(daily["threads"]["codex"]["th-1"], 1700);

  // Restarted, nothing is counted twice; the agent deletes its file: the day keeps its count.
  Monitor m(rig.options());
  // Read before any step, so the count can only come from the saved state.
  EXPECT_EQ(rig.live(m)["tokens_today"]["codex"], 1700);
  fs::remove(file);
  m.step(true);
  // The session file is gone by now, yet the step leaves its 1700 tokens in the day.
  const json history = m.answers()->harness_history;
  EXPECT_EQ(history["2026-05-01"]["codex"], 1700);
  EXPECT_EQ(history["2026-04-30"]["claude"], 7);
  EXPECT_EQ(m.answers()->history, history);
  std::ifstream in(rig.folder / "daily_history.json");
  EXPECT_EQ(json::parse(in), history);
}

TEST(Monitor, AutoFollowsAnAgentAtWorkNowAndNeverQwen) {
  Rig rig;
  const fs::path codex = rig.codex("codex_turns.jsonl");
  const fs::path claude = rig.claude("claude_session.jsonl");
  const fs::path qwen = rig.agents.qwen_session("-home-u-qapp", "qs-1.jsonl");
  lv::test::write_text(qwen, lv::test::read_fixture("qwen_session.jsonl"));
  rig.mode("auto");
  lv::test::write_text(rig.folder / "harness_map.json", R"({"mapping":{"3":"codex"}})");
  // The ages below are measured from the real clock, so the monitor's time must match it.
  rig.now = std::time(nullptr);
  age(codex, 21 * 24 * 3600);  // a mapped session from weeks ago
  age(claude, 30);             // unmapped, written a moment ago
  age(qwen, 1);                // written last, but not an agent the application shows
  Monitor m(rig.options());
  m.step(true);
  json live = rig.live(m);
  EXPECT_EQ(live["harness"], "claude");
  EXPECT_EQ(live["mapped"], false);
  EXPECT_FALSE(live.contains("layer"));

  // Quiet now, but its process still runs: still at work.
  rig.now += 600;
  // About 630 seconds after its last write, Claude counts as at work only through its process,
  // whose folder need not match the session's.
  rig.processes = {{"claude", 5151, "/somewhere"}, {"qwen", 6161, "/home/u/qapp"}};
  m.step(false);
  EXPECT_EQ(rig.live(m)["harness"], "claude");

  // A mapped agent at work comes first.
  rig.processes.push_back({"codex", 4242, "/elsewhere"});
  rig.now += 10;
  m.step(false);
  live = rig.live(m);
  EXPECT_EQ(live["harness"], "codex");
  EXPECT_EQ(live["layer"], 3);

  // Nobody at work: the agent that worked last, Qwen Code left out.
  rig.processes = {{"qwen", 6161, "/home/u/qapp"}};
  rig.now += 10;
  m.step(false);
  live = rig.live(m);
  EXPECT_EQ(live["harness"], "claude");
  EXPECT_EQ(live["mapped"], false);
}

// Each case puts something different at the runtime file's path and expects 2 if the file ties the
// session to a running Qwen Code process, 3 if it is passed over.
TEST(Monitor, QwenRuntimeFileCountsOnlyAsThisUsersQwenProcess) {
  const std::string own_pid = std::to_string(::getpid());  // alive, but not Qwen Code
  const std::string good = R"({"schema_version":1,"pid":7777,"session_id":"qs-1"})";
  struct Case {
    std::string name;
    // The spare path lies outside the session's folder, for a case that needs a second file.
    std::function<void(const fs::path& runtime, const fs::path& spare)> make;
    int state;
  };
  const std::vector<Case> cases = {
      {"the pid of a Qwen Code process", [&](const fs::path& r, const fs::path&) { lv::test::write_text(r, good); }, 2},
      {"a living pid that is no Qwen Code",
       [&](const fs::path& r, const fs::path&) { lv::test::write_text(r, R"({"pid":)" + own_pid + "}"); }, 3},
      {"a link to a good file",
       [&](const fs::path& r, const fs::path& spare) {
         // The target's content would be accepted, so being a link is the only reason left to
         // refuse it.
         lv::test::write_text(spare, good);
         fs::create_symlink(spare, r);
       },
       3},
      {"a FIFO", [](const fs::path& r, const fs::path&) { ASSERT_EQ(::mkfifo(r.c_str(), 0600), 0); }, 3},
      {"larger than 64 KiB",
       [&](const fs::path& r, const fs::path&) { lv::test::write_text(r, good + std::string(70 * 1024, ' ')); }, 3},
      {"a folder", [](const fs::path& r, const fs::path&) { fs::create_directories(r); }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const fs::path session = rig.agents.qwen_session("-home-u-qapp", "qs-1.jsonl");
    lv::test::write_text(session, lv::test::read_fixture("qwen_session.jsonl"));
    c.make(session.parent_path() / "qs-1.runtime.json", rig.agents.folder.path / "spare.json");
    rig.mode("qwen");
    rig.now = std::time(nullptr) + 1000;  // long quiet: only a living process keeps it from offline
    // The process runs in another folder, so only pid 7777 in the runtime file can join it to the
    // session.
    rig.processes = {{"qwen", 7777, "/not/the/session"}};
    Monitor m(rig.options());
    // The step must also come back in the FIFO case, where a plain blocking open for reading would
    // wait for a writer.
    m.step(true);
    EXPECT_EQ(rig.live(m)["states"][0], c.state);
  }
}
