#include "monitor_program/monitor_core.h"

#include <gtest/gtest.h>

#include "monitor_program/text.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace lv::monitor_program;
using nlohmann::json;

namespace {

struct Rig {
  lv::test::AgentHome agents;
  fs::path folder = agents.folder.path / "monitor";
  std::time_t now = *parse_iso_time("2026-05-01T12:00:00Z");
  std::vector<AgentProcess> processes;
  std::vector<pid_t> raised;

  Rig() {
    lv::test::use_utc();
    fs::create_directories(folder);
  }
  MonitorOptions options() {
    MonitorOptions o;
    o.folder = folder;
    o.env = agents.env();
    o.clock = [this] { return now; };
    o.processes = [this] { return processes; };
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
  EXPECT_EQ(live["tasks"][1]["updated"], "2026-05-01T10:00:09Z");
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
  rig.now = std::time(nullptr) + 1000;
  age(file, 0);
  Monitor m(rig.options());
  m.step(true);
  EXPECT_EQ(rig.live(m)["states"][0], 3);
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

  age(claude, 1);
  m.step(true);
  live = rig.live(m);
  EXPECT_EQ(live["harness"], "claude");
  EXPECT_EQ(live["harness_label"], "Claude Code");
  EXPECT_EQ(live["layer"], 1);
  EXPECT_EQ(live["tasks"][0]["title"], "Parser refactor");

  // No watched agent in the map: the one that worked last, unmapped and without a layer.
  lv::test::write_text(rig.folder / "harness_map.json", R"({"mapping":{"2":"trae"}})");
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
  rig.processes = {{"codex", 4242, "/home/u/shop"}, {"claude", 5151, "/home/u/shop"}};
  const fs::path commands = rig.folder / "ble_commands.txt";
  lv::test::write_text(commands, "K:1\n");  // from before the monitor ever ran: never acted on
  {
    Monitor m(rig.options());
    m.step(true);
    EXPECT_TRUE(rig.raised.empty());
    lv::test::append_text(commands, "K:2\nK:9\nnoise\n");
    m.step(false);
    EXPECT_EQ(rig.raised, std::vector<pid_t>{4242});
    // The done task in slot 2 has been seen.
    EXPECT_EQ(rig.live(m)["states"], json::parse("[1,0,4,4]"));
    m.save_state();
  }
  Monitor restarted(rig.options());
  restarted.step(true);
  EXPECT_EQ(rig.raised.size(), 1u);
  EXPECT_EQ(rig.live(restarted)["states"], json::parse("[1,0,4,4]"));
  lv::test::append_text(commands, "K:1\n");
  restarted.step(false);
  EXPECT_EQ(rig.raised.size(), 2u);
}

TEST(Monitor, TalliesSurviveRestartsAndTheAgentsCleanUps) {
  Rig rig;
  const fs::path file = rig.codex("codex_turns.jsonl");
  rig.mode("codex");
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
  EXPECT_EQ(rig.live(m)["tokens_today"]["codex"], 1700);
  fs::remove(file);
  m.step(true);
  const json history = m.answers()->harness_history;
  EXPECT_EQ(history["2026-05-01"]["codex"], 1700);
  EXPECT_EQ(history["2026-04-30"]["claude"], 7);
  EXPECT_EQ(m.answers()->history, history);
  std::ifstream in(rig.folder / "daily_history.json");
  EXPECT_EQ(json::parse(in), history);
}
