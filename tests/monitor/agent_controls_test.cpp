// The layer map and the task-slot command file: key and value rules, the JSON written (read back by
// Python's json module), and the appended slot lines.
#include <gtest/gtest.h>

#include "core/child_process.h"
#include "monitor/harness_mapping.h"
#include "monitor/monitor_harness.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Expected both for keys that are not plain decimal numbers and for numbers out of range.
const std::string kBadLayer = "层号必须是 0 到 31 的十进制整数";

TEST(HarnessMapping, LayerKeys) {
  // Includes numbers just past the range, values around 255, signs, spaces, leading zeros and a
  // non-ASCII digit, which a check based on Unicode digits would let through.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0", true},   {"1", true},    {"9", true},    {"10", true},  {"31", true},  {"32", false},  {"05", false},
      {"00", false}, {"+1", false},  {"+", false},   {"-", false},  {"-1", false}, {" 1", false},  {"1 ", false},
      {"", false},   {"255", false}, {"256", false}, {"1a", false}, {"٣", false},  {"+05", false},
  };
  for (const auto& [key, valid] : cases) {
    EXPECT_EQ(monitor::valid_layer_key(key), valid) << "'" << key << "'";
    // A new environment for each key, so a file written for an earlier valid key cannot be
    // mistaken for this one's.
    test::MonitorEnvironment env;
    test::MonitorHarness h;
    const Answer a = h.call("monitor_push_mapping", json{{"mapping", {{key, "codex"}}}});
    EXPECT_EQ(a.value, valid ? json(nullptr) : json(kBadLayer)) << "'" << key << "'";
    // The file exists exactly when the key is valid: a refused map writes nothing.
    EXPECT_EQ(fs::exists(monitor::monitor_dir() / "harness_map.json"), valid);
  }
}

TEST(HarnessMapping, RefusalsAndTheFirstFailingEntryInKeyOrder) {
  json many = json::object();
  // Layers 0 to 31 allow 32 entries and this map has 33. Its keys and values are invalid too, so
  // the answer shows that the count is checked first.
  for (int i = 0; i < 33; ++i) many["x" + std::to_string(i)] = "nobody";
  struct Case {
    json mapping;
    std::string error;
  };
  // Values are trimmed and lower-cased before they are looked up, so " OFF " is reported as "off".
  // Keys are taken in text order, where "+3" comes before "10" and "10" before "2", and the first
  // bad entry decides the message.
  const std::vector<Case> cases = {
      {json::object(), "层映射尚未就绪"},
      {many, "层映射数量超过上限"},
      {{{"1", "auto"}}, "未知的 harness：auto"},
      {{{"1", " OFF "}}, "未知的 harness：off"},
      {{{"1", "qwen"}, {"2", "x"}}, "未知的 harness：qwen"},
      {{{"10", "qwen"}, {"2", "codex"}, {"+3", "codex"}}, kBadLayer},  // "+3" sorts first
      {{{"2", "qwen"}, {"10", "codex"}, {"05", "codex"}}, kBadLayer},  // "05" sorts first
      {{{"10", "nobody"}, {"2", "codex"}}, "未知的 harness：nobody"},  // "10" before "2"
  };
  for (const auto& c : cases) {
    test::MonitorEnvironment env;
    test::MonitorHarness h;
    EXPECT_EQ(h.call("monitor_push_mapping", json{{"mapping", c.mapping}}).value, json(c.error)) << c.mapping.dump();
    EXPECT_FALSE(fs::exists(monitor::monitor_dir() / "harness_map.json"));
  }
}

TEST(HarnessMapping, WrittenCompactAndSortedAsPythonReadsIt) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  // Spaces and capitals in the values must be gone from the file, and the keys are given out of
  // order.
  json mapping = {{"3", " DeepSeek "}, {"10", "claude"},    {"2", "CODEX"},
                  {"0", "trae"},       {"31", "workbuddy"}, {"1", "zcode"}};
  ASSERT_EQ(h.call("monitor_push_mapping", json{{"mapping", mapping}}).value, json(nullptr));
  const fs::path file = monitor::monitor_dir() / "harness_map.json";
  const std::string text = test::read_file(file);
  // Sorted as text and not as numbers, so "10" stands before "2" and "31" after "3".
  EXPECT_EQ(text, R"({"mapping":{"0":"trae","1":"zcode","10":"claude","2":"codex","3":"deepseek","31":"workbuddy"}})");
  // Python writes the parsed value again with sorted keys and no spaces; equal text proves the
  // compact form without relying on the JSON library under test.
  const auto python = run_child({{"/usr/bin/python3", "-c",
                                  "import json,sys\n"
                                  "text=open(sys.argv[1],encoding='utf-8').read()\n"
                                  "value=json.loads(text)\n"
                                  "assert list(value)==['mapping'], value\n"
                                  "assert list(value['mapping'])==sorted(value['mapping']), value\n"
                                  "assert text==json.dumps(value,separators=(',',':'),sort_keys=True), text\n"
                                  "print(value['mapping']['3'])\n",
                                  file.string()}});
  EXPECT_EQ(python.exit_code, 0) << python.err;
  EXPECT_EQ(python.out, "deepseek\n");
  // No temporary file may stay beside the map once it has been written.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

  // A second push replaces the whole map.
  ASSERT_EQ(h.call("monitor_push_mapping", json{{"mapping", {{"7", "codex"}, {"8", "codex"}}}}).value, json(nullptr));
  EXPECT_EQ(test::read_file(file), R"({"mapping":{"7":"codex","8":"codex"}})");
}

TEST(TaskSlots, ActivationsAppendOneLineEach) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  const fs::path file = monitor::monitor_dir() / "ble_commands.txt";
  struct Case {
    int slot;
    json answer;
    std::string file_after;
  };
  // Slots count from 0 and the lines from 1, so slot 3 appends "K:4". 255 still fits a u8 and
  // fails the range check, while 300 does not fit and is refused as an argument.
  const std::vector<Case> cases = {
      {0, nullptr, "K:1\n"},
      {3, nullptr, "K:1\nK:4\n"},
      {4, "slot out of range", "K:1\nK:4\n"},
      {255, "slot out of range", "K:1\nK:4\n"},
      {1, nullptr, "K:1\nK:4\nK:2\n"},
      {300, "invalid args `slot` for command `activate_slot`: invalid value: integer `300`, expected u8",
       "K:1\nK:4\nK:2\n"},
  };
  // All cases share one environment, so the file grows from case to case and a refused slot must
  // leave it as it was.
  for (const auto& c : cases) {
    EXPECT_EQ(h.call("activate_slot", json{{"slot", c.slot}}).value, c.answer) << c.slot;
    EXPECT_EQ(test::read_file(file), c.file_after) << c.slot;
  }
}

TEST(TaskSlots, UnwritableFileAnswersTheSystemError) {
  test::MonitorEnvironment env;
  test::MonitorHarness h;
  fs::create_directories(monitor::monitor_dir() / "ble_commands.txt");  // a folder in the file's place
  // Opening a folder for writing fails, and the system's own text is passed on as the answer.
  EXPECT_EQ(h.call("activate_slot", json{{"slot", 0}}).value, json("Is a directory"));
}

}  // namespace
}  // namespace lv
