// The diagnostics archive read back with unzip: entries and their order, the reduced daily.json checked
// with Python's json module, system-info.txt, files that are missing or malformed, and folder failures.
#include "monitor/diagnostics.h"

#include <gtest/gtest.h>

#include "core/child_process.h"
#include "monitor/monitor_harness.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// -Z1 prints bare names, one per line, in the order stored in the archive, so callers can check
// the order of the entries too.
std::vector<std::string> entries_of(const fs::path& archive) {
  const auto r = run_child({{"unzip", "-Z1", archive.string()}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> names;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

// -p writes the entry's bytes with no header or file name, so the text can be compared exactly.
std::string entry_text(const fs::path& archive, const std::string& name) {
  const auto r = run_child({{"unzip", "-p", archive.string(), name}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// The arguments arrive as sys.argv[1] onwards. A failed assert in the program ends it with a
// non-zero status, and its message is shown through r.err.
std::string python(const std::string& program, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", program};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = run_child({argv});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// Sorted because directory order is unspecified. Unlike an iteration with an error_code, this
// throws if the folder is missing.
std::vector<fs::path> folder_entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Diagnostics, EmptyFolderGivesOnlyTheSystemDescription) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  const Answer a = h.call("monitor_export_diagnostics");
  ASSERT_TRUE(a.ok) << a.value;
  const fs::path archive = a.value.get<std::string>();
  EXPECT_EQ(archive.parent_path(), monitor::monitor_dir() / "diagnostics");
  EXPECT_TRUE(archive.filename().string().starts_with("lumivorne-monitor-diag-"));
  EXPECT_EQ(entries_of(archive), (std::vector<std::string>{"system-info.txt"}));
  EXPECT_EQ(folder_entries(archive.parent_path()), (std::vector<fs::path>{archive.filename()}));  // no staging left
  // The call reads the clock itself, so the second is taken back out of the archive's name and
  // expected in the text. stem() has already dropped ".zip".
  const std::string secs = archive.stem().string().substr(std::string("lumivorne-monitor-diag-").size());

  // Python reads the distribution's name independently. print ends it with a newline, as uname
  // does, which is why the expected text below adds none after either of them.
  const std::string expected_os = python("import platform\nprint(platform.freedesktop_os_release()['PRETTY_NAME'])\n");
  const std::string uname = run_child({{"uname", "-srm"}}).out;
  EXPECT_EQ(entry_text(archive, "system-info.txt"), "Lumivorne monitor diagnostics\ngenerated_epoch: " + secs +
                                                        "\nmonitor_dir: " + monitor::monitor_dir().string() +
                                                        "\nPRETTY_NAME: " + expected_os + "uname: " + uname);

  // The archive is shown to the user, without the answer waiting for it.
  for (int i = 0; i < 1000; ++i) {
    {
      // The lock covers only this inner block. Held during the sleep, it would keep the other
      // thread from recording the path. The loop gives up after 1000 rounds of 5 ms, about five
      // seconds.
      std::lock_guard lock(h.revealed_mutex);
      if (!h.revealed.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(h.revealed_mutex);
  EXPECT_EQ(h.revealed, (std::vector<fs::path>{archive}));
}

TEST(Diagnostics, GatheredFilesInOrderWithTheTalliesReduced) {
  test::MonitorEnvironment env;
  const fs::path dir = monitor::monitor_dir();
  fs::create_directories(dir);
  // Written in another order than they are gathered; the map and the install log are never gathered.
  const std::string daily =
      R"({"zeta":{"threads":[1],"b":2,"a":1},"threads":[{"id":"t1"}],"day":"2026-12-16","wb_threads":{"x":1},"tokens":{"codex":12,"claude":3},"名":"值"})";
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"ble_commands.txt", "K:1\n"},
                                                        {"daily_history.json", "{\"2026-12-15\":{\"codex\":4}}"},
                                                        {"daily.json", daily},
                                                        {"harness_mode.txt", "trae"},
                                                        {"version.txt", "builtin-1.1.5"},
                                                        {"monitor.err.log", "warn\n"},
                                                        {"monitor.log", "hello\n"},
                                                        {"harness_map.json", "{}"},
                                                        {"install.log", "x\n"}})
    test::write_file(dir / name, text);

  // Passing the second in makes the archive's name and the generated_epoch line predictable.
  const auto exported = monitor::export_diagnostics_at(1765000000);
  ASSERT_TRUE(exported.ok()) << exported.error();
  const std::string& path = exported.value();
  EXPECT_EQ(path, (dir / "diagnostics/lumivorne-monitor-diag-1765000000.zip").string());
  // Names the gathered files in their fixed order, with the system description last.
  EXPECT_EQ(entries_of(path),
            (std::vector<std::string>{"monitor.log", "monitor.err.log", "version.txt", "harness_mode.txt", "daily.json",
                                      "daily_history.json", "ble_commands.txt", "system-info.txt"}));
  EXPECT_EQ(entry_text(path, "monitor.log"), "hello\n");
  EXPECT_EQ(entry_text(path, "daily_history.json"), "{\"2026-12-15\":{\"codex\":4}}");
  EXPECT_TRUE(
      entry_text(path, "system-info.txt").starts_with("Lumivorne monitor diagnostics\ngenerated_epoch: 1765000000\n"));

  const std::string reduced = entry_text(path, "daily.json");
  // Only the two top-level keys are removed: "threads" inside "zeta" has to survive. The text must
  // also equal Python's own output with sorted keys, an indent of two and non-ASCII characters
  // left as they are.
  EXPECT_EQ(python("import json,sys\n"
                   "original=json.loads(sys.argv[1]); archived=sys.argv[2]\n"
                   "del original['threads']; del original['wb_threads']\n"
                   "assert json.loads(archived)==original, archived\n"
                   "assert archived==json.dumps(original,indent=2,sort_keys=True,ensure_ascii=False), archived\n"
                   "print('same')\n",
                   {daily, reduced}),
            "same\n");
  EXPECT_EQ(folder_entries(dir / "diagnostics"), (std::vector<fs::path>{"lumivorne-monitor-diag-1765000000.zip"}));

  // A second export at another second leaves both archives.
  ASSERT_TRUE(monitor::export_diagnostics_at(1765000001).ok());
  // The name contains the second, so exports made at different seconds do not replace each other.
  EXPECT_EQ(folder_entries(dir / "diagnostics"),
            (std::vector<fs::path>{"lumivorne-monitor-diag-1765000000.zip", "lumivorne-monitor-diag-1765000001.zip"}));
}

// `levels` empty lists inside each other as the export prints them.
std::string nested_list(int levels) {
  // The innermost list is printed without a line break, so two levels give "[", then an indented
  // "[]", then "]", on three lines.
  if (levels == 1) return "[]";
  std::string inner = nested_list(levels - 1);
  std::string indented;
  // Each line break of the inner text gets two more spaces, so the text at depth n has been
  // indented n times by the end.
  for (char c : inner) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
  return "[\n  " + indented + "\n]";
}

TEST(Diagnostics, DailyTalliesThatAreAListNotJsonOrTooDeep) {
  struct Case {
    std::string daily;
    // Empty when daily.json has to be left out of the archive.
    std::optional<std::string> archived;
  };
  // A list is archived whole, since keys are removed only from a top-level object. Empty text,
  // broken JSON and invalid UTF-8 are left out. The limit lies between 64 and 65 levels.
  const std::vector<Case> cases = {
      {R"([{"threads":1},2])", "[\n  {\n    \"threads\": 1\n  },\n  2\n]"},
      {"{not json", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe{}", std::nullopt},
      {R"({"threads":[],"wb_threads":{}})", "{}"},
      // As deep as the application reads, and far deeper: the printer recurses once per level.
      {std::string(64, '[') + std::string(64, ']'), nested_list(64)},
      {std::string(65, '[') + std::string(65, ']'), std::nullopt},
      {std::string(1'000'000, '[') + std::string(1'000'000, ']'), std::nullopt},
  };
  for (const auto& c : cases) {
    test::MonitorEnvironment env;
    fs::create_directories(monitor::monitor_dir());
    test::write_file(monitor::monitor_dir() / "daily.json", c.daily);
    const auto exported = monitor::export_diagnostics_at(1765000000);
    // The export succeeds in every case: tallies that cannot be read cost their own entry and not
    // the archive.
    ASSERT_TRUE(exported.ok()) << exported.error();
    const std::string& path = exported.value();
    const auto names = entries_of(path);
    if (c.archived) {
      // The deepest input is two million characters long, so a failure prints only its first 80.
      EXPECT_EQ(names, (std::vector<std::string>{"daily.json", "system-info.txt"})) << c.daily.substr(0, 80);
      EXPECT_EQ(entry_text(path, "daily.json"), *c.archived);
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"system-info.txt"})) << c.daily.substr(0, 80);
    }
  }
}

TEST(Diagnostics, FoldersThatCannotBeMadeAnswerTheSystemError) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  fs::create_directories(monitor::monitor_dir());
  test::write_file(monitor::monitor_dir() / "diagnostics", "a file in the folder's place");
  const Answer a = h.call("monitor_export_diagnostics");
  EXPECT_FALSE(a.ok);
  // Making a folder fails because a plain file has its name. The expected text comes from the
  // error code, so the test does not depend on the C library's wording.
  EXPECT_EQ(a.value, json(std::error_code(ENOTDIR, std::generic_category()).message()));
  std::lock_guard lock(h.revealed_mutex);
  // A failed export has no archive, so nothing may be shown to the user.
  EXPECT_TRUE(h.revealed.empty());
}

TEST(Diagnostics, ArchiveThatCannotBeWrittenLeavesNoStagingFolder) {
  test::MonitorEnvironment env;
  const fs::path diagnostics = monitor::monitor_dir() / "diagnostics";
  // A non-empty folder holds the archive's name, so it can neither be removed nor replaced.
  fs::create_directories(diagnostics / "lumivorne-monitor-diag-1765000000.zip/inside");
  // Gives the export a file to gather, so the failure comes only when the archive is put in place.
  test::write_file(monitor::monitor_dir() / "monitor.log", "hello\n");
  const auto exported = monitor::export_diagnostics_at(1765000000);
  ASSERT_FALSE(exported.ok());
  EXPECT_EQ(exported.error(), "压缩诊断包失败（zip 命令不可用）");
  // Only the planted folder is left: the staging folder is removed on the failing path as well.
  EXPECT_EQ(folder_entries(diagnostics), (std::vector<fs::path>{"lumivorne-monitor-diag-1765000000.zip"}));
}

TEST(Diagnostics, OsReleaseValues) {
  test::MonitorEnvironment env;
  const fs::path file = env.root / "os-release";
  struct Case {
    std::string content, first_line;
  };
  // Covers double quotes, single quotes that keep a dollar sign as it is, escaped quotes, and a
  // value without quotes. A file without PRETTY_NAME gives no such line, so the description starts
  // with uname.
  const std::vector<Case> cases = {
      {"NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "PRETTY_NAME: Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Single $quoted'\n", "PRETTY_NAME: Single $quoted"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "PRETTY_NAME: Say \"hi\""},
      {"PRETTY_NAME=Plain\n", "PRETTY_NAME: Plain"},
      {"NAME=nothing pretty\n", "uname: "},
  };
  for (const auto& c : cases) {
    test::write_file(file, c.content);
    // Only the start is compared, because the uname text that follows depends on the machine.
    EXPECT_TRUE(monitor::linux_system_description(file).starts_with(c.first_line)) << c.content;
  }
  // A missing file is treated like one without the key and is not an error.
  EXPECT_TRUE(monitor::linux_system_description(env.root / "missing").starts_with("uname: Linux "));
}

}  // namespace
}  // namespace lv
