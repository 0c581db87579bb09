// The monitor program as built, with control files of any kind in its folder, and the times it serves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "service_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace lv::test::service;

namespace {

struct ServiceInputs : ::testing::Test {
  lv::test::AgentHome agents;
  fs::path folder = agents.folder.path / "monitor";
  void SetUp() override {
    fs::create_directories(folder);
    lv::test::write_text(agents.codex_session("rollout-2026-05-01T10-00-00-t.jsonl"),
                         R"({"timestamp":"2026-05-01T10:00:05.118Z","type":"session_meta",)"
                         R"("payload":{"id":"t-1","cwd":"/w/app"}})"
                         "\n");
  }
};

// A moment as the user reads it in a zone `offset_hours` east of UTC.
std::string local_text(std::time_t when, int offset_hours) {
  when += offset_hours * 3600;
  std::tm tm{};
  ::gmtime_r(&when, &tm);
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

// A FIFO, a link or a folder where a control file (or a file the program reads back) belongs: the program
// still starts, serves, stops on SIGTERM, and takes nothing from it.
TEST_F(ServiceInputs, AControlFileOfAnotherKindStallsNothing) {
  struct Case {
    std::string name;
    std::string kind;
  };
  const Case cases[] = {
      {"harness_mode.txt", "fifo"},   {"harness_map.json", "fifo"}, {"ble_commands.txt", "fifo"},
      {"harness_mode.txt", "link"},   {"harness_map.json", "link"}, {"harness_mode.txt", "folder"},
      {"daily_history.json", "fifo"},  // read back at a start without a journal
  };
  lv::test::write_text(agents.folder.path / "elsewhere.txt", "claude");
  lv::test::write_text(agents.folder.path / "elsewhere.json", R"({"mapping":{"3":"codex"}})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " as a " + c.kind);
    const fs::path file = folder / c.name;
    fs::remove(file);
    if (c.kind == "fifo") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else if (c.kind == "link") {
      fs::create_symlink(agents.folder.path / (c.name.ends_with(".json") ? "elsewhere.json" : "elsewhere.txt"), file);
    } else {
      fs::create_directory(file);
    }
    Program program(agents, folder);
    if (!eventually([] { return live().value("win", 0) == 1; })) {
      program.kill();  // a program stalled on the file takes no SIGTERM either
      FAIL() << "no answer";
    }
    const json l = live();
    EXPECT_EQ(l["mode"], "codex");
    EXPECT_FALSE(l.contains("layer")) << l.dump();
    program.stop();
    EXPECT_EQ(program.status(), 0);
    if (c.name != "ble_commands.txt") {
      EXPECT_NE(read_file(folder / "monitor.err.log").find("cannot read " + c.name), std::string::npos);
    }
    fs::remove_all(file);
    fs::remove(folder / "monitor.err.log");
    fs::remove(folder / "monitor_state.journal");
  }
}

// The times served are the user's local time in one form, for the answer and for each task.
TEST_F(ServiceInputs, UpdatedTextsAreLocalTime) {
  struct Case {
    std::string zone;
    int offset_hours;
    std::string task_updated;
  };
  const Case cases[] = {
      {"UTC", 0, "2026-05-01 10:00:05"},
      {"Etc/GMT-8", 8, "2026-05-01 18:00:05"},
      {"Etc/GMT+5", -5, "2026-05-01 05:00:05"},
  };
  lv::test::write_text(folder / "harness_mode.txt", "codex");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    Program program(agents, folder, [&] { ::setenv("TZ", c.zone.c_str(), 1); });
    ASSERT_TRUE(eventually([] { return live().value("win", 0) == 1; }));
    const std::time_t before = std::time(nullptr);
    const json l = live();
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(l["tasks"][0]["updated"], c.task_updated);
    const std::string updated = l.value("updated", "");
    EXPECT_TRUE(std::regex_match(updated, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << updated;
    EXPECT_GE(updated, local_text(before, c.offset_hours));
    EXPECT_LE(updated, local_text(after, c.offset_hours));
  }
}
